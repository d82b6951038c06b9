/*
 * Tells the slide part readers which picture parts the package also shows in places they never
 * read, and which are previews of embedded objects. PartKinds reads [Content_Types].xml and sorts
 * an owner part into three kinds: slides, layouts and masters, which the readers walk; VML
 * drawings, whose pictures are previews; and everything else. On the first UsedAsPreview or
 * UsedUnsized call, scan derives the owner of each relationship part, skips walked owners, and
 * files the targets of internal image relationships into m_previews or m_unsized. MarkUnsized adds
 * a reader's findings to that same unsized set without starting the scan, and
 * ClaimUnsizedRegistration answers true once per path.
 */
#include "pptx/PackagePictureUses.h"

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/zip/ZipCompression.h"
#include "records/OOEmbeddedInfo.h"
#include "records/OPTImageFormat.h"
#include "records/PPTXPicInfo.h"

#include <limits>
#include <memory>
#include <vector>

namespace svtrengine {

namespace {
const wchar_t kContentTypesPart[] = L"[Content_Types].xml";
const wchar_t kContentTypesNs[] = L"http://schemas.openxmlformats.org/package/2006/content-types";
const wchar_t kPresentationMl[] = L"application/vnd.openxmlformats-officedocument.presentationml.";
const wchar_t kVmlDrawing[] = L"application/vnd.openxmlformats-officedocument.vmlDrawing";
const wchar_t kImageTypeSuffix[] = L"/image";
// Lengths of the folder and suffix that scan strips from a relationship part name to get its
// owner's path.
const std::size_t kRelsFolderSize = 6;  // "_rels/"
const std::size_t kRelsSuffixSize = 5;  // ".rels"

// Folds only ASCII capitals, so "Media/Image1.PNG" becomes "media/image1.png" and every other
// character stays as it is; both PartKinds maps and all their lookups go through it.
svstring lower(svstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = c - L'A' + L'a';
    return text;
}

// False when the suffix is longer than the text; an empty suffix always matches.
bool endsWith(const svstring& text, const svstring& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Gives "" for an absent attribute, so a missing Type or Target reads as an empty string rather
// than failing.
svstring attribute(adapter::DOMNode* node, const wchar_t* name)
{
    return DOMImpl::GetAttributeStringValue(node->getAttributes(), name, svstring());
}

// Walked: parts the slide readers read themselves. Preview: a legacy VML drawing, whose pictures
// are object previews. Other: any part whose pictures no reader sizes.
enum OwnerKind { owner_Walked, owner_Preview, owner_Other };

// The content types of the package, by part name and by extension (both ASCII lower-cased,
// as package names compare).
class PartKinds {
public:
    // Throws whatever extraction or loading throws; scan catches that and goes on without kinds. A
    // repeated Default extension or Override part name keeps the last entry.
    explicit PartKinds(ZipCompression* zip)
    {
        TempFile file(true);
        DOMImpl dom;
        zip->Open();
        zip->Extract(kContentTypesPart, file);
        zip->Close();
        adapter::DOMDocument* doc = dom.Load(file.name());
        adapter::DOMNodeList* defaults = doc->getElementsByTagNameNS(kContentTypesNs, L"Default");
        // Lengths taken once: the library's live lists walk the document again for each.
        const unsigned long defaultCount = defaults ? defaults->getLength() : 0;
        // Default entries are keyed by the extension without a dot, for example "PNG" becomes
        // "png", which matches how kind strips the dot before its lookup.
        for (unsigned long i = 0; i < defaultCount; ++i)
            m_byExtension[lower(attribute(defaults->item(i), L"Extension"))] = attribute(defaults->item(i), L"ContentType");
        adapter::DOMNodeList* overrides = doc->getElementsByTagNameNS(kContentTypesNs, L"Override");
        const unsigned long overrideCount = overrides ? overrides->getLength() : 0;
        for (unsigned long i = 0; i < overrideCount; ++i) {
            svstring name = attribute(overrides->item(i), L"PartName");
            // Override part names start with '/'; dropping it lets "/ppt/slides/slide1.xml" match
            // the owner path "ppt/slides/slide1.xml" that scan builds from archive names.
            if (!name.empty() && name[0] == L'/')
                name.erase(0, 1);
            m_byPart[lower(name)] = attribute(overrides->item(i), L"ContentType");
        }
    }

    // An Override for the exact part wins over the Default for its extension. GetExtension keeps
    // the leading dot, as the ".vml" test in scan shows, so the dot is erased first:
    // "ppt/drawings/vmlDrawing1.vml" with no override looks up "vml". The type string is then
    // compared exactly, case included, and an unknown part gives "" and so owner_Other.
    OwnerKind kind(const svstring& part) const
    {
        svstring type;
        std::map<svstring, svstring>::const_iterator it = m_byPart.find(lower(part));
        if (it != m_byPart.end()) {
            type = it->second;
        } else {
            svstring extension = OOXMLUtils::GetExtension(OOXMLUtils::GetFilename(part));
            if (!extension.empty())
                extension.erase(0, 1);
            std::map<svstring, svstring>::const_iterator byExt = m_byExtension.find(lower(extension));
            if (byExt != m_byExtension.end())
                type = byExt->second;
        }
        const svstring presentation(kPresentationMl);
        if (type == presentation + L"slide+xml" || type == presentation + L"slideLayout+xml" ||
            type == presentation + L"slideMaster+xml")
            return owner_Walked;
        if (type == kVmlDrawing)
            return owner_Preview;
        return owner_Other;
    }

private:
    std::map<svstring, svstring> m_byExtension;
    std::map<svstring, svstring> m_byPart;
};
} // namespace

PackagePictureUses::PackagePictureUses(ZipCompression* pZip) : m_pZip(pZip), m_bScanned(false) {}

// The infinite right and bottom make this use's size exceed any sized use, so the largest need of
// the picture is its own pixel size.
SVRectangle<double> PackagePictureUses::UnsizedTarget()
{
    const double inf = std::numeric_limits<double>::infinity();
    return SVRectangle<double>(0, 0, inf, inf);
}

bool PackagePictureUses::UsedAsPreview(const svstring& imagePath)
{
    ensureScanned();
    return m_previews.count(imagePath) != 0;
}

bool PackagePictureUses::UsedUnsized(const svstring& imagePath)
{
    ensureScanned();
    return m_unsized.count(imagePath) != 0;
}

// Does not trigger the scan: a reader may mark a path before any question is asked, and the scan
// only adds to the set, so the mark survives.
void PackagePictureUses::MarkUnsized(const svstring& imagePath)
{
    m_unsized.insert(imagePath);
}

// std::set::insert reports true only when the path was not yet present, so a second claim for the
// same path returns false.
bool PackagePictureUses::ClaimUnsizedRegistration(const svstring& imagePath)
{
    return m_registered.insert(imagePath).second;
}

void PackagePictureUses::ensureScanned()
{
    if (m_bScanned)
        return;
    // The flag is set before scanning, so a scan that throws (a null archive) is not retried;
    // later questions answer from whatever the sets already hold.
    m_bScanned = true;
    scan();
}

// Only the relationship parts of parts that the slide readers do not walk are read: the
// readers see every use in slides, layouts and masters themselves.
void PackagePictureUses::scan()
{
    if (m_pZip == nullptr)
        throw Exception(new StringErrorDetail(L"m_pZip != NULL"));
    std::vector<svstring> names;
    m_pZip->Open();
    m_pZip->GetFileNamesInZip(names);
    m_pZip->Close();

    // A package without a readable content-types part cannot be told apart by part kind;
    // every other part then counts as one the readers do not walk.
    std::unique_ptr<PartKinds> kinds;
    // With no kinds, every owner falls to owner_Other below, so its image targets count as unsized
    // unless the owner ends in ".vml".
    try {
        kinds.reset(new PartKinds(m_pZip));
    } catch (const Exception&) {
    }

    for (const svstring& relsName : names) {
        if (!OOXMLUtils::IsRelationshipPart(relsName))
            continue;
        // <folder>/_rels/<owner's file name>.rels
        const size_t slash = relsName.rfind(L'/');
        // Example: "ppt/slides/_rels/slide1.xml.rels" has its last slash at 16. The folder part is
        // substr(0, 11), "ppt/slides/", and the file part is "slide1.xml.rels" less 5 characters,
        // so the owner is "ppt/slides/slide1.xml". The package's own "_rels/.rels" yields "".
        const svstring owner = relsName.substr(0, slash + 1 - kRelsFolderSize) +
                               relsName.substr(slash + 1, relsName.size() - slash - 1 - kRelsSuffixSize);
        if (OOXMLUtils::GetFilename(owner).empty())
            continue; // the package's own relationships
        OwnerKind kind = kinds ? kinds->kind(owner) : owner_Other;
        // A legacy drawing declared under another content type is still a drawing of previews.
        if (kind == owner_Other && lower(OOXMLUtils::GetExtension(owner)) == L".vml")
            kind = owner_Preview;
        // Pictures in walked parts are sized by the readers themselves, so their relationships
        // would add nothing here.
        if (kind == owner_Walked)
            continue;
        // A relationship part that cannot be read serves no reader either; it does not stop
        // the run.
        try {
            // Each relationship part gets its own temporary file and DOM; both are released at the
            // end of the iteration.
            TempFile file(true);
            DOMImpl dom;
            adapter::DOMDocument* doc = loadPart(dom, m_pZip, relsName, file);
            adapter::DOMNodeList* rels = doc->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_R, L"Relationship");
            const unsigned long count = rels ? rels->getLength() : 0;
            for (unsigned long i = 0; i < count; ++i) {
                adapter::DOMNode* rel = rels->item(i);
                // Only relationships whose Type ends in "/image" count; external targets name no
                // part in the package.
                if (!endsWith(attribute(rel, L"Type"), kImageTypeSuffix) || attribute(rel, L"TargetMode") == L"External")
                    continue;
                // The target is resolved relative to the relationship part's folder, giving a
                // package path comparable with the paths readers pass in.
                const svstring target = OOXMLUtils::GetTargetPath(relsName, attribute(rel, L"Target"));
                if (target.empty())
                    continue;
                // A path can land in both sets when previews and unsized uses of the same picture
                // come from different owners.
                if (kind == owner_Preview)
                    m_previews.insert(target);
                else
                    m_unsized.insert(target);
            }
        } catch (const Exception&) {
        }
    }
}

} // namespace svtrengine
