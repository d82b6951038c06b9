// The DOM implementations by feature name. Their facades are made here, not by the facade
// registry, and live until release().
#pragma once

#include "foundation/svstring.h"

#include <boost/shared_ptr.hpp>

#include <map>

namespace adapter {

class DOMImplementation;

class DOMImplementationRegistry {
public:
    // The implementation for the features ("Core"); the same facade on every call.
    static DOMImplementation* getDOMImplementation(const wchar_t* features);
    DOMImplementation* createDOMImplementation(const wchar_t* features);
    // Clears the facade registry and frees the implementation facades. Must run when the XML
    // library stops: the library's implementation objects do not survive a restart.
    static void release();

    static DOMImplementationRegistry* instance;

private:
    std::map<svstring, boost::shared_ptr<DOMImplementation> > m_implementations;
};

} // namespace adapter
