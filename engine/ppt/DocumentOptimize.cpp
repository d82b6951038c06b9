// The optimization step of the PowerPoint Document stream: flattening embedded objects on
// request, then every blip of the blip store at the presentation's display size; and the
// record-list edits that keep container lengths and persist record indexes right.
#include "ppt/Document.h"

#include "drawing/RecordList.h"
#include "foundation/ByteOrder.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "drawing/Blip.h"
#include "ppt/Pictures.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <map>
#include <memory>
#include <set>

namespace svtrengine {

namespace {

enum : uint16_t {
    ExObjList = 0x0409,
    CString = 0x0FBA,
    ExOleObjAtom = 0x0FC3,
    ExOleEmbed = 0x0FCC,
};

// Property ids that name a blip besides the picture and the fill.
const unsigned short pidLineFillBlip = 453;

bool startsWith(const std::wstring& s, const wchar_t* prefix)
{
    return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The container whose children include a record standing at position: the innermost
// container before it whose body reaches past (inside) or up to (atEnd) that position.
// -1 at the top level.
int enclosingContainer(const std::vector<Record*>& records, int position, bool atEnd)
{
    uint64_t between = 0;
    for (int j = position - 1; j >= 0; --j) {
        const Record* r = records[static_cast<size_t>(j)];
        if (r->container()) {
            if (between < r->length() || (atEnd && between == r->length()))
                return j;
            between += RecordHeader::size;
        } else {
            between += RecordHeader::size + static_cast<uint64_t>(r->length());
        }
    }
    return -1;
}

// The settings of a blip whose uses this code cannot size: it is re-encoded at most,
// never cropped or scaled.
class FixedSizeSettings : public Settings {
public:
    explicit FixedSizeSettings(const Settings& inner) : m_inner(inner) {}
    bool allowCropping() const override { return false; }
    bool allowResizing() const override { return false; }
    int dotsPerInch() const override { return m_inner.dotsPerInch(); }
    bool flattenEmbeddedObjects(std::wstring name) const override { return m_inner.flattenEmbeddedObjects(name); }
    bool allowJpeg() const override { return m_inner.allowJpeg(); }
    int jpegFileMinPixelSize() const override { return m_inner.jpegFileMinPixelSize(); }
    int jpegQualityJPEG() const override { return m_inner.jpegQualityJPEG(); }
    int jpegQuality() const override { return m_inner.jpegQuality(); }
    double jpegThreshold() const override { return m_inner.jpegThreshold(); }
    bool preserveJPEGMetadata() const override { return m_inner.preserveJPEGMetadata(); }
    int targetHeight() const override { return m_inner.targetHeight(); }
    int targetWidth() const override { return m_inner.targetWidth(); }

private:
    const Settings& m_inner;
};

bool namesBlip(const FOPTE& e)
{
    return !e.fComplex()
        && (e.fBid() || e.pid() == Properties::pidPib || e.pid() == Properties::pidFillBlip
            || e.pid() == pidLineFillBlip);
}

// Marks every blip index the shape shows in a way its anchor does not size: as a texture or
// pattern fill, a line fill, or a fill beside a picture of its own. Showing it as its own
// picture (the picture property, or the fill of a picture fill without one) is sizable.
void markUnsizableUses(const Properties& shape, std::vector<bool>& unsizable)
{
    bool pictureFill = false;
    bool own = false; // the shape's own picture was met
    for (const FOPTE& e : shape.entries()) {
        const bool isOwn = !own && (e.pid() == Properties::pidPib || (pictureFill && e.pid() == Properties::pidFillBlip));
        if (isOwn)
            own = true;
        if (e.pid() == Properties::pidFillType && e.op == 3)
            pictureFill = true;
        const int n = static_cast<int>(e.op);
        if (!isOwn && namesBlip(e) && n >= 1 && static_cast<size_t>(n) < unsizable.size())
            unsizable[static_cast<size_t>(n)] = true;
    }
}

// The shape's object id (pictureId), when it has one.
bool pictureId(const Properties& shape, int& id)
{
    for (const FOPTE& e : shape.entries()) {
        if (e.pid() == Properties::pidPictureId) {
            id = static_cast<int>(e.op);
            return true;
        }
    }
    return false;
}

} // namespace

bool Document::optimize(Pictures* pictures, Settings* settings, Progress* progress)
{
    m_pictureCounts = PictureCounts();
    for (size_t i = 0; i < m_vRecords.size(); ++i) {
        if (m_vRecords[i]->type() != ExObjList)
            continue;
        const bool removed = removeEmbedded(static_cast<int>(i), progress);
        // The first shape naming each object id is the object's shape.
        std::map<int, const Properties*> shapeOfObject;
        for (const auto& shape : m_vProperties) {
            int id = 0;
            if (pictureId(*shape, id))
                shapeOfObject.emplace(id, shape.get());
        }
        for (auto& object : m_mapEmbObjects) {
            const auto shape = shapeOfObject.find(object.first);
            if (shape != shapeOfObject.end())
                object.second.iPib = shape->second->getBlipID();
        }
        if (removed) {
            // Only the shapes of objects that were flattened lose their object reference;
            // an object the user kept keeps its shape as it is.
            const std::set<int> flattenedIds(m_vFlattenedIds.begin(), m_vFlattenedIds.end());
            for (const auto& shape : m_vProperties) {
                int id = 0;
                if (!pictureId(*shape, id) || flattenedIds.count(id) == 0)
                    continue;
                shape->flattened();
                m_mapEmbObjects[id].fFlattened = true;
            }
        }
        break;
    }

    if (!pictures)
        return true;

    // The largest box of the slide's shape within the target display.
    double width = settings->targetWidth();
    double height = settings->targetHeight();
    if (m_ptSlideSize.x > 0 && m_ptSlideSize.y > 0 && width > 0 && height > 0) {
        const double aspect = static_cast<double>(m_ptSlideSize.x) / m_ptSlideSize.y;
        if (width / height > aspect)
            width = height * aspect;
        else
            height = width / aspect;
    }

    // Entries that show one picture share its blip: the blip is sized for the shapes of
    // every such entry, and kept at its size when any of them shows it in a way that
    // cannot be sized. Each shape is looked at once, for the indexes it names.
    const std::vector<std::vector<Properties*>> shapes = shapesByBlip();
    std::vector<bool> unsizable(m_vFBSE.size() + 1, false);
    for (const auto& shape : m_vProperties)
        markUnsizableUses(*shape, unsizable);
    std::map<Blip*, bool> fixedSize;
    std::map<Blip*, std::set<const Properties*>> attached;
    // The entries of each blip in blip store order: the first one is the blip's owner, whose
    // description the others take once the blip was replaced.
    std::map<const Blip*, std::vector<const FileBlipStoreEntry*>> owners;
    for (size_t i = 0; i < m_vFBSE.size(); ++i) {
        FileBlipStoreEntry* entry = m_vFBSE[i].get();
        Blip* blip = entry->valid() ? pictures->getBlip(entry) : nullptr;
        if (!blip)
            continue;
        owners[blip].push_back(entry);
        bool& fixed = fixedSize[blip];
        if (unsizable[i + 1])
            fixed = true;
        auto known = attached.find(blip);
        if (known == attached.end()) {
            const std::vector<Properties*> already = blip->propertiesPointers();
            known = attached.emplace(blip, std::set<const Properties*>(already.begin(), already.end())).first;
        }
        for (Properties* shape : shapes[i + 1])
            if (known->second.insert(shape).second)
                blip->properties(shape);
    }

    FixedSizeSettings fixedSettings(*settings);
    std::set<Blip*> tried;
    for (size_t i = 0; i < m_vFBSE.size(); ++i) {
        FileBlipStoreEntry* entry = m_vFBSE[i].get();
        bool pngOnly = false;
        if (!entry->valid())
            continue;
        // Only the preview of an embedded object depends on the answer: no other entry asks.
        const int n = static_cast<int>(i + 1);
        const bool preview = std::any_of(m_mapEmbObjects.begin(), m_mapEmbObjects.end(), [n](const auto& o) { return o.second.iPib == n; });
        if (!optimizeBlipIndex(!preview || progress->flattenEmbeddedObjects(L""), n, pngOnly))
            continue;
        Blip* blip = pictures->getBlip(entry);
        if (!blip)
            continue;
        if (blip->optimized()) {
            // The entry takes the description of the blip's first entry that is still valid.
            for (const FileBlipStoreEntry* owner : owners[blip]) {
                if (!owner->valid())
                    continue;
                entry->blipType(owner->type());
                entry->blipSize(owner->blipSize());
                entry->rgbUid(owner->rgbUid());
                break;
            }
            continue;
        }
        const unsigned int size = blip->size();
        // A picture kept as read by one entry would be kept again: it is not done twice.
        if (tried.insert(blip).second) {
            // A picture shown at a size its anchors do not give (a tiled texture, say) keeps
            // its pixels: it may only be re-encoded without loss.
            const bool fixed = fixedSize[blip];
            blip->optimize(entry, width, height, m_ptSlideSize, fixed ? &fixedSettings : settings, pngOnly || fixed);
        }
        if (progress->update(size, false))
            return false;
    }

    PictureCounts counts;
    std::set<const Blip*> counted;
    for (const auto& entry : m_vFBSE) {
        const Blip* blip = entry->valid() ? pictures->getBlip(entry.get()) : nullptr;
        if (!blip || !counted.insert(blip).second)
            continue;
        if (blip->optimized())
            ++counts.optimized;
        else if (blip->tried())
            ++counts.unchanged;
        else
            ++counts.skipped;
    }
    m_pictureCounts = counts;
    return true;
}

void Document::blipInfo(Progress* progress, Pictures* pictures) const
{
    uint64_t total = 0;
    for (const auto& entry : m_vFBSE) {
        if (!entry->valid())
            continue;
        if (Blip* blip = pictures->getBlip(entry.get()))
            total += blip->size();
    }
    progress->size(static_cast<unsigned int>(std::min<uint64_t>(total, UINT_MAX)), false);
}

bool Document::optimizeBlipIndex(bool flatten, int blipIndex, bool& pngOnly) const
{
    // One preview may serve several objects (identical previews share a blip): every object
    // it stands for has its say, so a kept object's preview stays lossless even when another
    // object with the same preview was flattened.
    bool yes = true;
    for (const auto& object : m_mapEmbObjects) {
        const EmbObjProgIdPibPair& pair = object.second;
        if (pair.iPib != blipIndex)
            continue;
        if (!flatten && (startsWith(pair.strProgId, L"AcroExch.Document.") || startsWith(pair.strProgId, L"Acrobat Document")))
            yes = false;
        if (!pair.fFlattened)
            pngOnly = true;
    }
    return yes;
}

bool Document::removeEmbedded(int position, Progress* progress)
{
    bool removed = false;
    int64_t remaining = m_vRecords[static_cast<size_t>(position)]->length();
    int i = position;
    while (remaining > 0 && static_cast<size_t>(i) + 1 < m_vRecords.size()) {
        ++i;
        const Record* record = m_vRecords[static_cast<size_t>(i)];
        remaining -= RecordHeader::size;
        if (!record->container())
            remaining -= record->length();
        if (record->type() == ExOleEmbed && !record->optimizedPPT()) {
            remaining -= record->length();
            i = removeEmbeddedObject(i, progress, removed) - 1;
        }
    }
    // A list left with its ExObjListAtom alone goes; one that lost nothing stays as read.
    if (removed && m_vRecords[static_cast<size_t>(position)]->length() == 12)
        removeContainer(position);
    return removed;
}

int Document::removeEmbeddedObject(int position, Progress* progress, bool& removed)
{
    const Record* embed = m_vRecords[static_cast<size_t>(position)];
    int64_t remaining = embed->length();
    int j = position;
    bool objectRead = false;
    int objectId = -1;
    uint32_t drawAspect = 0;
    uint32_t storage = 0;
    bool progIdRead = false;
    std::wstring progId;
    OLEStreamInputStream in(oleStream());
    while (remaining > 0 && static_cast<size_t>(j) + 1 < m_vRecords.size()) {
        ++j;
        const Record* record = m_vRecords[static_cast<size_t>(j)];
        // Children of a nested container are counted one by one, so the walk never leaves
        // the ExOleEmbed.
        remaining -= RecordHeader::size;
        if (!record->container())
            remaining -= record->length();
        if (record->type() == ExOleObjAtom && !record->container()) {
            // An atom too short for its fields describes no object that could be flattened.
            if (record->length() < 20)
                continue;
            unsigned char atom[20];
            seekTo(record->bitOffset());
            readExact(atom, sizeof atom);
            // Only an embedded object (type 0) can be flattened; should a container hold two,
            // the last one read is the container's.
            if (le32(atom + 4) != 0)
                continue;
            drawAspect = le32(atom);
            objectId = static_cast<int>(le32(atom + 8));
            storage = le32(atom + 16);
            objectRead = true;
        } else if (record->type() == CString && record->instance() == 2 && !record->container()) {
            try {
                std::vector<char> text(record->length());
                if (!text.empty()) {
                    seekTo(record->bitOffset());
                    readExact(text.data(), static_cast<unsigned int>(text.size()));
                }
                progId = fromUTF16(text);
                progIdRead = true;
            } catch (const IOException&) {
                // A program id that cannot be read changes nothing.
            }
        }
    }
    const int next = j + 1;
    if (!objectRead)
        return next;

    // The program id is judged once the whole container is read, whichever atom came first.
    EmbObjProgIdPibPair pair;
    pair.strProgId = progIdRead ? progId : std::wstring();
    m_mapEmbObjects[objectId] = pair;
    const bool removable = drawAspect != 4 && !startsWith(progId, L"Package");
    if (!removable)
        return next;
    m_vEmbObjIds.push_back(objectId);
    if (!progress->flattenEmbeddedObjects(progId))
        return next;
    const int after = removeContainer(position);
    if (m_pPersistDirectory)
        m_pPersistDirectory->removePDEntry(static_cast<int32_t>(storage));
    m_vFlattenedIds.push_back(objectId);
    m_mapEmbObjects[objectId].fFlattened = true;
    removed = true;
    return after;
}

int Document::removeRecord(int position, bool adjustLengths)
{
    if (position < 0 || static_cast<size_t>(position) >= m_vRecords.size())
        throw IOException(new StringErrorDetail(L"Record position out of range"));
    const int parent = adjustLengths ? enclosingContainer(m_vRecords, position, false) : -1;
    Record* record = m_vRecords[static_cast<size_t>(position)];
    const int64_t size = RecordHeader::size + static_cast<int64_t>(record->length());
    if (parent >= 0) {
        if (size > INT_MAX)
            throw IOException(new StringErrorDetail(L"Record too large to remove"));
        RecordList::adjustRecordLength(m_vRecords, m_vRecords.begin() + parent, -static_cast<int>(size));
    }
    eraseRecords(position, 1);
    return position;
}

int Document::removeContainer(int position)
{
    if (position < 0 || static_cast<size_t>(position) >= m_vRecords.size())
        throw IOException(new StringErrorDetail(L"Record position out of range"));
    const Record* container = m_vRecords[static_cast<size_t>(position)];
    if (!container->container())
        return removeRecord(position, true);
    // The records inside follow the container, their headers and the bodies of its atoms
    // adding up to its length: they are counted first, then go together.
    uint64_t remaining = container->length();
    size_t end = static_cast<size_t>(position) + 1;
    while (remaining != 0) {
        if (end >= m_vRecords.size())
            throw IOException(new StringErrorDetail(L"Container length overrun"));
        const Record* inside = m_vRecords[end++];
        const uint64_t accounted = RecordHeader::size + (inside->container() ? 0 : static_cast<uint64_t>(inside->length()));
        if (accounted > remaining)
            throw IOException(new StringErrorDetail(L"Container length overrun"));
        remaining -= accounted;
    }
    const int64_t size = RecordHeader::size + static_cast<int64_t>(container->length());
    if (size > INT_MAX)
        throw IOException(new StringErrorDetail(L"Record too large to remove"));
    const int parent = enclosingContainer(m_vRecords, position, false);
    if (parent >= 0)
        RecordList::adjustRecordLength(m_vRecords, m_vRecords.begin() + parent, -static_cast<int>(size));
    eraseRecords(position, static_cast<int>(end - static_cast<size_t>(position)));
    return position;
}

void Document::eraseRecords(int position, int count)
{
    m_recordList.erase(static_cast<size_t>(position), static_cast<size_t>(count));
    if (!m_pPersistDirectory)
        return;
    for (UserEdits* e : m_pPersistDirectory->uePointers()) {
        if (e->recordIndex >= position + count)
            e->recordIndex -= count;
        else if (e->recordIndex >= position)
            e->recordIndex = position - 1;
    }
}

int Document::insertRecord(int position, Record* record)
{
    std::unique_ptr<Record> owned(record);
    if (position < 0 || static_cast<size_t>(position) > m_vRecords.size())
        throw IOException(new StringErrorDetail(L"Record position out of range"));
    const int parent = enclosingContainer(m_vRecords, position, true);
    const int64_t size = RecordHeader::size + static_cast<int64_t>(record->length());
    if (size > INT_MAX)
        throw IOException(new StringErrorDetail(L"Record too large to insert"));
    if (parent >= 0)
        RecordList::adjustRecordLength(m_vRecords, m_vRecords.begin() + parent, static_cast<int>(size));
    if (record->container())
        record->containerLevel(parent >= 0 ? m_vRecords[static_cast<size_t>(parent)]->containerLevel() + 1 : 1);
    m_vRecords.insert(m_vRecords.begin() + position, owned.release());
    adjustRecordIndex(position - 1, 1);
    return position + 1;
}

} // namespace svtrengine
