// An owning pointer that deletes its object and asserts on use when empty.
#pragma once

#include <cassert>

namespace svtrengine {

template <typename T>
class sv_scoped_ptr {
    typedef T* sv_scoped_ptr::*unspecified_bool_type;
public:
    explicit sv_scoped_ptr(T* p = 0) : m_pT(p) {}
    ~sv_scoped_ptr()
    {
        if (m_pT != 0)
            delete m_pT;
        m_pT = 0;
    }
    sv_scoped_ptr(const sv_scoped_ptr&) = delete;
    sv_scoped_ptr& operator=(const sv_scoped_ptr&) = delete;

    T* get() const { return m_pT; }
    // Deletes the owned object (when it is not p) and takes p.
    void reset(T* p = 0)
    {
        if (p != m_pT) {
            T* old = m_pT;
            m_pT = p;
            delete old;
        }
    }
    operator unspecified_bool_type() const { return m_pT == 0 ? 0 : &sv_scoped_ptr::m_pT; }
    T* operator->() const
    {
        assert(m_pT != 0);
        return m_pT;
    }
    T& operator*() const
    {
        assert(m_pT != 0);
        return *m_pT;
    }

private:
    T* m_pT;
};

} // namespace svtrengine
