// An owning pointer that frees its object through a deleter instead of delete: the DOM
// facade's documents and writers are freed by their own release().
#pragma once

#include "package/xml/XMLExceptions.h"

namespace svtrengine {

template <class T>
struct DOMReleaseFunctor {
    void operator()(T* object) const
    {
        if (object)
            object->release();
    }
};

template <class T, class F>
class sv_scoped_ptr_d {
public:
    explicit sv_scoped_ptr_d(T* object = nullptr, F deleter = F()) : m_pT(object), m_deleter(deleter) {}
    ~sv_scoped_ptr_d()
    {
        if (m_pT)
            m_deleter(m_pT);
        m_pT = nullptr;
    }
    sv_scoped_ptr_d(const sv_scoped_ptr_d&) = delete;
    sv_scoped_ptr_d& operator=(const sv_scoped_ptr_d&) = delete;

    T* get() const { return m_pT; }
    T* operator->() const
    {
        if (!m_pT)
            throw Exception(new StringErrorDetail(L"m_pT != 0"));
        return m_pT;
    }
    explicit operator bool() const { return m_pT != nullptr; }

private:
    T* m_pT;
    F m_deleter;
};

} // namespace svtrengine
