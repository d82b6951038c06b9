/*
 * Parses PlcSpa tables into FSPA entries, which read() appends before setting the read flag.
 * getAnchor and setAnchors search those entries linearly by shape id. WordClientAnchorReader asks
 * getAnchor for a rectangle and falls back to its default size. Anchors come out only after read()
 * has run: before it, getAnchor yields a zero rectangle and setAnchors does nothing.
 */
#include "doc/FileShapeAddress.h"

#include "storage/StreamPair.h"
#include "doc/TableStream.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"

namespace svtrengine {

FileShapeAddress::~FileShapeAddress() = default;

void FileShapeAddress::read(TableStream* table, int fc, int lcb)
{
    read(table->bytes(), fc, lcb);
}

void FileShapeAddress::read(const StreamPair& table, int fc, int lcb)
{
    if (fc == 0 || lcb == 0)
        return;
    // Each FSPA costs a 4-byte CP plus 26 bytes, and the table carries one extra CP: lcb 64 gives
    // n = 60 / 30 = 2. An lcb below 4 gives 0.
    const uint32_t n = lcb >= 4 ? static_cast<uint32_t>(lcb - 4) / 30 : 0;
    // The FSPAs start after the n + 1 CPs: fc 1000 with n 2 starts at 1012. The sum is taken in 64
    // bits so that a large fc cannot wrap.
    const uint64_t first = static_cast<uint64_t>(static_cast<uint32_t>(fc)) + 4u * (static_cast<uint64_t>(n) + 1);
    if (first > table.size())
        StreamPair::failShortRead();
    table.seek(static_cast<unsigned int>(first), 0);
    table.requireLeft(n, fspaSize);
    // Entries are filled in a temporary, so a read that throws partway leaves m_entries as it was.
    std::vector<FSPA> read(n);
    for (FSPA& f : read) {
        f.spid = static_cast<int32_t>(table.read32());
        f.xaLeft = static_cast<int32_t>(table.read32());
        f.yaTop = static_cast<int32_t>(table.read32());
        f.xaRight = static_cast<int32_t>(table.read32());
        f.yaBottom = static_cast<int32_t>(table.read32());
        f.flags = table.read16();
        f.cTxbx = static_cast<int32_t>(table.read32());
    }
    // Appending lets several tables (main text and headers) add up; for a repeated id, getAnchor
    // returns the earlier entry.
    m_entries.insert(m_entries.end(), read.begin(), read.end());
    m_read = true;
}

MSORECT FileShapeAddress::getAnchor(int spid) const
{
    for (const FSPA& f : m_entries)
        if (f.spid == spid)
            return MSORECT{f.xaLeft, f.yaTop, f.xaRight, f.yaBottom};
    return MSORECT{0, 0, 0, 0};
}

void FileShapeAddress::setAnchors(const std::vector<FileBlipStoreEntry*>& entries)
{
    if (!m_read)
        return;
    for (FileBlipStoreEntry* entry : entries) {
        if (entry == nullptr || entry->blip() == nullptr)
            continue;
        for (Properties* shape : entry->blip()->propertiesPointers()) {
            const MSORECT anchor = shape->anchor();
            if (anchor.right != 1440 || anchor.bottom != 1440)
                continue;
            const FSPA* found = nullptr;
            for (const FSPA& f : m_entries)
                if (static_cast<uint32_t>(f.spid) == shape->spid()) {
                    found = &f;
                    break;
                }
            if (found == nullptr)
                continue;
            shape->anchor(MSORECT{found->xaLeft, found->yaTop, found->xaRight, found->yaBottom});
            break;
        }
    }
}

MSORECT WordClientAnchorReader::readClientAnchor(InputStream&, int shapeId) const
{
    // Without anchor tables (a picture read on its own) every shape takes the default.
    const MSORECT anchor = m_pShapes != nullptr ? m_pShapes->getAnchor(shapeId) : MSORECT{0, 0, 0, 0};
    // An entry whose rectangle is all zeros counts as absent too and gets the default size.
    if (empty(anchor))
        return MSORECT{0, 0, m_defaultSize.x, m_defaultSize.y};
    return anchor;
}

} // namespace svtrengine
