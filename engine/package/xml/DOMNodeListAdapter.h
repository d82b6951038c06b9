// Wide-string facade of the XML library's node list.
#pragma once

#include <xercesc/dom/DOM.hpp>

namespace adapter {

class DOMNode;

class DOMNodeList {
public:
    explicit DOMNodeList(xercesc::DOMNodeList* list);
    virtual ~DOMNodeList();
    DOMNodeList(const DOMNodeList&) = delete;
    DOMNodeList& operator=(const DOMNodeList&) = delete;

    // Null past the end.
    virtual DOMNode* item(unsigned long index);
    virtual unsigned long getLength();

private:
    xercesc::DOMNodeList* m_pNodeList;
};

} // namespace adapter
