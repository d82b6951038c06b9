// The custom document properties of a package ("docProps/custom.xml"): a map from property
// name to a variant type name and a text value.
//
// The part is read on the first exists() or operator[]; changes live in the map until
// commit(), which queues the part in the archive (the package on disk changes when the
// archive's owner zips it). commit() creates the part, its package relationship and its
// content-type override when the package has none.
//
// commit() touches only the properties whose type or value changed in the map, the ones
// added to it and the ones removed from it: every other property element, whatever its type
// (vectors, arrays, dates, blobs, ...), keeps its place, its id and its content. New
// properties are appended with ids above the largest id in use.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"

#include <functional>
#include <map>
#include <memory>

namespace adapter {
class DOMDocument;
class DOMElement;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class ZipCompression;

// Case-insensitive character order by the C library's wide upper-case mapping.
struct lt_nocase {
    bool operator()(wchar_t a, wchar_t b) const;
};

class CustomProperty {
public:
    // The format identifier of the user-defined property set.
    static const wchar_t* const m_svstrCustomPropFmtid;
    static const wchar_t* const m_svstrDocPropsVTypesNamespace;

    CustomProperty();
    // type is the local name of the value element, such as "lpwstr".
    CustomProperty(const svstring& type, const svstring& value);
    // Reads a property element: the last child in the docPropsVTypes namespace gives the type,
    // its text the value (empty when the child holds elements, as a vector does). An element
    // that isSupported() rejects gives an empty property.
    explicit CustomProperty(adapter::DOMNode* pXMLNode);

    svstring propertyType() const { return m_svstrType; }
    svstring propertyValue() const { return m_svstrValue; }
    void propertyType(const svstring& type) { m_svstrType = type; }
    void propertyValue(const svstring& value) { m_svstrValue = value; }

    bool operator==(const CustomProperty& other) const
    {
        return m_svstrType == other.m_svstrType && m_svstrValue == other.m_svstrValue;
    }
    bool operator!=(const CustomProperty& other) const { return !(*this == other); }

    // A new "property" element (not inserted) with name, fmtid and pid, holding the value
    // element "vt:<type>" with the value as text.
    adapter::DOMElement* generateXML(adapter::DOMDocument* pDoc, const svstring& name, int pid) const;
    // Replaces the children of an existing property element by this property's value element;
    // the element's attributes stay.
    void replaceValueOf(adapter::DOMDocument* pDoc, adapter::DOMElement* pProperty) const;

    // Whether the property element belongs to the user-defined property set (its "fmtid"
    // equals m_svstrCustomPropFmtid without regard to case).
    static bool isSupported(adapter::DOMNode* pXMLNode);

private:
    adapter::DOMElement* valueElement(adapter::DOMDocument* pDoc) const;

    svstring m_svstrType;
    svstring m_svstrValue;
};

class CustomProperties {
public:
    static const wchar_t* const m_svstrCustomXMLName;             // "docProps/custom.xml"
    static const wchar_t* const m_svstrCustomPropertiesNamespace;
    static const wchar_t* const m_svstrCustomPropertiesRelationshipType;

    // Binds to the archive (not owned; it must outlive the object); reads nothing.
    explicit CustomProperties(ZipCompression& zip);
    virtual ~CustomProperties();
    CustomProperties(const CustomProperties&) = delete;
    CustomProperties& operator=(const CustomProperties&) = delete;

    // Loads once; the property of exactly that name, inserted empty when absent. An entry whose
    // type stays empty is never written.
    CustomProperty& operator[](const svstring& name);
    // Loads once; whether an entry of exactly that name exists.
    bool exists(const svstring& name);
    // Erases the entry (does not load first); commit() then removes its element.
    void remove(const svstring& name);
    // Writes the changes into the part; does nothing before the part was loaded.
    void commit();

private:
    void load();
    void loadProperties();
    bool customXMLExists();
    void ensureXMLExists();
    void createCustomPropertiesXML();
    void addCustomXMLToRels();

    bool m_bLoaded;
    ZipCompression& m_zip;
    std::map<svstring, std::shared_ptr<CustomProperty> > m_properties;
    // The properties as the part holds them, to tell what the map changed.
    std::map<svstring, CustomProperty> m_written;
    TempFile m_customXMLFile;
};

} // namespace svtrengine
