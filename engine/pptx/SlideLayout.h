// A slide layout part, read for the position a slide's placeholder picture inherits: the
// rectangle of the first layout shape whose p:ph has the same idx and type.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"
#include "pptx/PlaceHolderInfo.h"

namespace adapter {
class DOMDocument;
class DOMElement;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class ZipCompression;

class SlideLayout {
public:
    static const wchar_t m_svz_shape[];       // "sp"
    static const wchar_t m_svz_placeholder[]; // "ph"
    static const wchar_t m_svz_type[];        // "type"
    static const wchar_t m_svz_idx[];         // "idx"

    // Binds to the layout part; reads nothing. The archive is borrowed.
    SlideLayout(const svstring& archivePath, ZipCompression* pZip);
    ~SlideLayout();
    SlideLayout(const SlideLayout&) = delete;
    SlideLayout& operator=(const SlideLayout&) = delete;

    // The rectangle in inches (left, top, right, bottom) of the first p:sp whose placeholder
    // idx and type equal the given texts exactly; (0, 0, 0, 0) when none matches or the
    // matching shape has no a:off. UnexpectedStructureException for a shape examined on the
    // way with several p:ph, and for a matching shape whose transform lacks a:ext or one of
    // x, y, cx, cy.
    SVRectangle<double> GetTarget(const PlaceHolderInfo& placeholder);

private:
    void load();
    SVRectangle<double> GetTarget(adapter::DOMNode* pShape);
    adapter::DOMElement* GetPlaceHolderElement(adapter::DOMNode* pShape);
    svstring GetPlaceholderType(adapter::DOMNode* pShape);
    svstring GetPlaceholderIndex(adapter::DOMNode* pShape);

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrArchivePath;
    bool m_bLoaded;
};

} // namespace svtrengine
