// One relationship part of a package (a part in a "_rels" folder) bound to an archive.
//
// The part is read on first use; every change is serialised and queued in the archive
// before the changing call returns (the package file itself changes when the archive's
// owner zips it). Destroying the object writes nothing.
//
// Raw targets are relative to the folder of the part that owns the relationship part; the
// "resolved" target is the archive path they designate. A relationship whose TargetMode is
// exactly "External" points outside the package: it is never resolved and never retargeted.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

#include <utility>
#include <unordered_map>
#include <vector>

namespace adapter {
class DOMDocument;
class DOMElement;
} // namespace adapter

namespace svtrengine {

class ZipCompression;
struct OOEmbeddedInfo;

class Relationships {
public:
    static const wchar_t* const m_svz_relationship; // "Relationship"
    static const wchar_t* const m_svz_type;         // "Type"
    static const wchar_t* const m_svz_target;       // "Target"
    static const wchar_t* const m_svz_id;           // "Id"
    static const wchar_t* const m_svz_targetMode;   // "TargetMode"
    static const wchar_t* const svzTYPE_I;          // image relationship type
    static const wchar_t* const svzTYPE_D;          // drawing relationship type
    static const wchar_t* const svzTYPE_OfficeDocument;
    static const wchar_t* const svzTYPE_SlideMaster;
    static const wchar_t* const svzTYPE_SlideLayout;
    static const wchar_t* const svzTYPE_VmlDrawing;

    // Binds to the part; reads nothing. The archive is not owned and must outlive the object.
    Relationships(const svstring& archivePath, ZipCompression* zip);
    ~Relationships();
    Relationships(const Relationships&) = delete;
    Relationships& operator=(const Relationships&) = delete;

    // Binds to another part of the same archive; the next operation reads it.
    void setArchivePath(const svstring& archivePath);
    svstring getArchivePath() const;

    // Lookups by type: the resolved target of the first relationship of that type ("" when
    // there is none). SlideLayoutPath and DrawingPath also give "" for a folder target.
    svstring GetOfficeDocumentFile();
    void SlideMasterPaths(std::vector<svstring>* pvSldMasters);
    svstring SlideLayoutPath();
    svstring DrawingPath();

    // The raw target of the first internal relationship with the id ("" when none).
    svstring GetTarget(const svstring& id);
    // GetTarget resolved to an archive path; "" for none and for the raw target "NULL".
    svstring GetTargetFile(const svstring& id);
    // Appends exactly one entry per id, in order: the resolved target of the id's first
    // internal relationship, or "" when the id is missing or only external. Callers skip
    // empty entries; the output stays aligned with the ids.
    void GetTargetFiles(const std::vector<svstring>& ids, std::vector<svstring>* pvTargets);
    // True when the part holds at least one relationship.
    bool FileIsInUse();
    // "rId" followed by one more than the largest number after the third character of any
    // id; ids that are shorter or carry no number there count as 0.
    svstring NextRelId();

    // Appends a relationship (no check against existing ids or targets); always writes.
    void AddTypeTarget(svstring id, svstring type, svstring target);
    // Removes the first relationship with the id; writes when one was removed.
    void DeleteRelationship(const svstring& id);
    // Removes the first VML-drawing relationship whose resolved target is the path.
    void RemoveDrawingPath(const svstring& path);
    // Turns the relationship objectRelId of an embedded object into an image relationship
    // whose target is the record's imageTarget; the record is not changed.
    void ModifyTypeTarget(OOEmbeddedInfo& object);
    // After a part moved from oldPath to newPath (same name, other extension): every internal
    // relationship whose resolved target is oldPath gets the new extension. A file of the same
    // name in another folder, and external targets, stay as they are. Writes once, if at all.
    void ModifyTarget(const svstring& oldPath, const svstring& newPath);
    // The target of the first internal relationship with the id gets the extension (with
    // its dot); written even when it does not differ.
    void ModifyTargetExtension(const svstring& id, const svstring& extension);
    // The same for several (id, extension) pairs with one write; the list must not be empty.
    void ModifyTargetExtensions(const std::vector<std::pair<svstring, svstring> >& changes);

    // Serialises the loaded document to a file.
    void WriteDomToFile(const svstring& path);

private:
    void ensureLoaded();
    void load();
    void Write();
    svstring Target(const svstring& type);
    void Targets(const svstring& type, std::vector<svstring>* pvTargets);
    svstring resolve(const svstring& rawTarget) const;
    // The relationship elements in document order (a snapshot, safe against removals).
    std::vector<adapter::DOMElement*> relationships();
    // The first internal relationship with the id, or null. Answered from an index of the
    // loaded document, made on the first question and dropped by every change.
    adapter::DOMElement* findInternal(const svstring& id);
    void forgetIndex() { m_internalById.clear(); m_bIndexed = false; }
    static svstring attribute(adapter::DOMElement* element, const wchar_t* name);
    static bool isExternal(adapter::DOMElement* element);
    // A folder target ("" or ending in "/") is no part path.
    svstring partTarget(const svstring& type);

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrArchivePath;
    bool m_bLoaded;
    std::unordered_map<svstring, adapter::DOMElement*> m_internalById;
    bool m_bIndexed = false;
};

} // namespace svtrengine
