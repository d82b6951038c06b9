#include "ppt/Pictures.h"

#include "drawing/Properties.h"
#include "foundation/Exception.h"
#include "ppt/Document.h"
#include "storage/OLEStream.h"

#include <cstring>

namespace svtrengine {

namespace {

const uint32_t noOffset = 0xFFFFFFFFu;

// The entry takes the size of the record written for it and, once its picture was
// replaced, the new type and identifier (the entry that replaced it may come later).
void describe(FileBlipStoreEntry* entry, const Blip* blip)
{
    entry->blipSize(blip->size());
    if (blip->optimized()) {
        entry->blipType(blip->blipType());
        entry->rgbUid(blip->rgbUid());
    }
}

} // namespace

Pictures::Pictures(const OLEStorage& storage) : Stream(L"Pictures")
{
    try {
        open(storage);
    } catch (const Exception&) {
        // No pictures: valid() stays false.
    }
}

Pictures::~Pictures() = default;

std::vector<Blip*> Pictures::blips() const
{
    std::vector<Blip*> out;
    for (const auto& b : m_blips)
        out.push_back(b.get());
    return out;
}

void Pictures::read(Document* document)
{
    if (!valid())
        return;
    const std::vector<FileBlipStoreEntry*> entries = document->fbsePointers();
    const std::vector<std::vector<Properties*>> shapes = document->shapesByBlip();
    size_t index = 1;
    for (FileBlipStoreEntry* entry : entries) {
        if (entry->valid()) {
            std::unique_ptr<Blip> blip(new Blip());
            blip->read(new OLEStreamInputStream(oleStream()), entry->offset());
            for (Properties* shape : shapes[index])
                blip->properties(shape);
            m_blips.push_back(std::move(blip));
        } else if (entry->offset() != noOffset && entry->blipSize() != 0) {
            try {
                std::unique_ptr<Blip> blip(new Blip());
                blip->read(new OLEStreamInputStream(oleStream()), entry->offset());
                if (blip->size() == entry->blipSize() && blip->rgbUidEqual(entry->rgbUid()))
                    m_kept[entry] = std::move(blip);
            } catch (const Exception&) {
                // Nothing readable there: the entry is marked empty when written.
            }
        }
        ++index;
    }
    indexBlips();
}

Pictures::UidAndSize Pictures::key(const UID& uid, uint32_t size)
{
    UidAndSize k;
    std::memcpy(k.first.data(), uid.bytes, sizeof uid.bytes);
    k.second = size;
    return k;
}

void Pictures::indexBlips()
{
    m_byUid.clear();
    m_byOffset.clear();
    for (size_t i = 0; i < m_blips.size(); ++i) {
        const Blip& b = *m_blips[i];
        // emplace keeps the first blip of each key.
        m_byUid.emplace(key(b.rgbUid(), b.orgSize()), i);
        UID second;
        if (b.secondUid(second))
            m_byUid.emplace(key(second, b.orgSize()), i);
        if (b.headerSize() != 0)
            m_byOffset.emplace(b.offset(), i);
    }
}

Blip* Pictures::getBlip(FileBlipStoreEntry* entry) const
{
    if (entry->blip())
        return entry->blip();
    // Entries showing the same picture share one blip; an identifier alone is not enough
    // to call two pictures the same when their sizes differ (the entry's own record, found
    // by its offset, is then the one it describes). The first blip meeting either test wins.
    size_t first = m_blips.size();
    const auto byUid = m_byUid.find(key(entry->rgbUid(), entry->blipSize()));
    if (byUid != m_byUid.end())
        first = byUid->second;
    const auto byOffset = m_byOffset.find(entry->offset());
    if (byOffset != m_byOffset.end() && byOffset->second < first)
        first = byOffset->second;
    if (first == m_blips.size())
        return nullptr;
    entry->blip(m_blips[first].get());
    return entry->blip();
}

void Pictures::write(const OLEStorage& storage, Document* document)
{
    create(storage);
    OLEStreamOutputStream out(oleStream());
    uint32_t offset = 0;
    // Where the first record written with each identifier and size lies: a later entry with
    // both takes that record instead of another copy.
    std::map<UidAndSize, uint32_t> written;
    std::map<const Blip*, uint32_t> blipOffsets;
    auto findWritten = [&written](FileBlipStoreEntry* entry) {
        const auto found = written.find(key(entry->rgbUid(), entry->blipSize()));
        if (found == written.end())
            return false;
        entry->offset(found->second);
        return true;
    };

    auto append = [&](FileBlipStoreEntry* entry, Blip* blip) {
        // Writing may shorten the record (a WMF cut to its stored size), never lengthen it.
        if (static_cast<uint64_t>(offset) + blip->size() > noOffset)
            throw IOException(new StringErrorDetail(L"Pictures stream beyond 4 GiB"));
        blip->write(entry, out, oleStream(), true, nullptr);
        const uint64_t next = static_cast<uint64_t>(offset) + blip->size();
        describe(entry, blip);
        entry->offset(offset);
        blipOffsets[blip] = offset;
        offset = static_cast<uint32_t>(next);
        written.emplace(key(entry->rgbUid(), entry->blipSize()), entry->offset());
    };

    for (FileBlipStoreEntry* entry : document->fbsePointers()) {
        Blip* blip = entry->valid() ? getBlip(entry) : nullptr;
        if (blip) {
            auto done = blipOffsets.find(blip);
            if (done != blipOffsets.end()) {
                // Shares a picture already written: point at it and describe it as written.
                entry->offset(done->second);
                describe(entry, blip);
            } else if (!findWritten(entry)) {
                append(entry, blip);
            }
            continue;
        }
        auto kept = m_kept.find(entry);
        if (kept != m_kept.end()) {
            if (!findWritten(entry))
                append(entry, kept->second.get());
            continue;
        }
        if (entry->offset() != noOffset) {
            entry->offset(noOffset);
            std::memset(entry->data() + 24, 0, 4); // cRef
        }
    }
}

} // namespace svtrengine
