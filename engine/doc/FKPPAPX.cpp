#include "doc/FKPPAPX.h"

#include "doc/CharSPRMs.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "foundation/ByteOrder.h"
#include "storage/StreamPair.h"

#include <algorithm>
#include <memory>

namespace svtrengine {

namespace {

const uint32_t pageSize = 512;
// The byte of the page that holds crun.
const uint32_t crunByte = pageSize - 1;
const uint32_t bxSize = 13;
const uint16_t sprmTDefTable = 0xD608;
const uint16_t sprmPChgTabs = 0xC615;

bool isReference(uint16_t sprm)
{
    return sprm == FKPPAPX::sprmPTableProps || sprm == FKPPAPX::sprmPTablePropsOld || sprm == FKPPAPX::sprmPHugePapx;
}

// The size of the operand at at (left bytes from there); false when the list ends first.
bool operandSize(uint16_t sprm, const unsigned char* at, uint32_t left, uint32_t& size)
{
    size = CharSPRMs::fixedOperandSize(sprm);
    if (size == 0) {
        if (sprm == sprmTDefTable) {
            // A uint16 that counts the bytes behind it, plus one.
            if (left < 2 || le16(at) == 0)
                return false;
            size = 2u + le16(at) - 1u;
        } else if (sprm == sprmPChgTabs && left >= 1 && at[0] == 255) {
            // Too long for its size byte: a count of deleted tabs (4 bytes each), then a count
            // of added tabs (3 bytes each).
            if (left < 2)
                return false;
            const uint32_t deleted = 2u + 4u * at[1];
            if (left < deleted + 1)
                return false;
            size = deleted + 1u + 3u * at[deleted];
        } else {
            if (left < 1)
                return false;
            size = 1u + at[0];
        }
    }
    return size <= left;
}

} // namespace

std::vector<FKPPAPX::Reference> FKPPAPX::references(const unsigned char* sprms, uint32_t n)
{
    std::vector<Reference> found;
    uint32_t at = 0;
    while (n - at >= 2) {
        const uint16_t sprm = le16(sprms + at);
        at += 2;
        uint32_t size = 0;
        if (!operandSize(sprm, sprms + at, n - at, size))
            break;
        if (isReference(sprm))
            found.push_back(Reference{sprm, at, le32(sprms + at)});
        at += size;
    }
    return found;
}

FKPPAPX::FKPPAPX(MainStream* main, DataStream* data, int page, Blocks* blocks)
    : m_crun(0), m_page(page), m_pData(data), m_pMain(main), m_carriable(true),
      m_pOwnBlocks(blocks == nullptr ? new Blocks() : nullptr),
      m_pBlocks(blocks != nullptr ? blocks : m_pOwnBlocks.get())
{
    try {
        readCrun();
        offsets();
        parseFKP();
    } catch (...) {
        cleanUp();
        throw;
    }
}

FKPPAPX::~FKPPAPX()
{
    cleanUp();
}

void FKPPAPX::cleanUp()
{
    for (OFFSETS* o : m_vTableProps)
        delete o;
    for (OFFSETS* o : m_vUndocumented)
        delete o;
    m_vTableProps.clear();
    m_vUndocumented.clear();
}

void FKPPAPX::readCrun()
{
    // A page number has 22 bits: the page lies within the 32-bit range.
    const uint32_t start = static_cast<uint32_t>(m_page & 0x3FFFFF) * pageSize;
    const StreamPair& main = m_pMain->bytes();
    main.seek(start + crunByte, 0);
    const int8_t crun = static_cast<int8_t>(main.readByte());
    // Entries that would reach the crun byte are not the page's.
    const int fits = static_cast<int>((crunByte - 4) / (4 + bxSize));
    m_crun = crun < 0 ? 0 : (crun > fits ? fits : crun);
}

void FKPPAPX::offsets()
{
    const uint32_t start = static_cast<uint32_t>(m_page & 0x3FFFFF) * pageSize;
    const StreamPair& main = m_pMain->bytes();
    main.seek(start + 4u * (static_cast<uint32_t>(m_crun) + 1), 0);
    unsigned char bx[bxSize];
    for (int i = 0; i < m_crun; ++i) {
        main.readExactly(bx, bxSize);
        // Offset 0 is the page's first boundary: the paragraph has no PAPX.
        m_vPapxPositions.push_back(bx[0] == 0 ? 0 : static_cast<int>(start + 2u * bx[0]));
    }
}

void FKPPAPX::parseFKP()
{
    const uint32_t start = static_cast<uint32_t>(m_page & 0x3FFFFF) * pageSize;
    const StreamPair& main = m_pMain->bytes();
    unsigned char page[pageSize];
    main.seek(start, 0);
    main.readExactly(page, pageSize);
    for (int position : m_vPapxPositions) {
        if (position == 0)
            continue;
        uint32_t q = static_cast<uint32_t>(position) - start;
        uint32_t size;
        if (page[q] != 0) {
            size = 2u * page[q] - 1u;
            q += 1;
        } else {
            size = 2u * page[q + 1];
            q += 2;
        }
        // No PAPX reaches into the crun byte: what would is cut there.
        if (q >= crunByte)
            continue;
        if (size > crunByte - q)
            size = crunByte - q;
        // The style index, then the sprms.
        if (size < 2)
            continue;
        for (const Reference& r : references(page + q + 2, size - 2)) {
            std::unique_ptr<OFFSETS> found(new OFFSETS{r.offset, start + q + 2 + r.at});
            // Once the page cannot carry a reference, "Data" is copied whole: the others need
            // no walk.
            if (m_carriable && !blockInside(r.offset, 0))
                m_carriable = false;
            std::vector<OFFSETS*>& list = r.sprm == sprmPHugePapx ? m_vUndocumented : m_vTableProps;
            list.push_back(found.get());
            found.release();
        }
    }
}

bool FKPPAPX::readBlock(uint32_t offset, std::vector<unsigned char>& sprms) const
{
    if (m_pData == nullptr || !m_pData->valid())
        return false;
    const StreamPair& data = m_pData->bytes();
    if (static_cast<uint64_t>(offset) + 2 > data.size())
        return false;
    data.seek(offset, 0);
    const uint16_t n = data.read16();
    if (static_cast<uint64_t>(offset) + 2 + n > data.size())
        return false;
    sprms.resize(n);
    if (n != 0)
        data.readExactly(sprms.data(), n);
    return true;
}

bool FKPPAPX::blockInside(uint32_t offset, int depth)
{
    const auto known = m_pBlocks->levels.find(offset);
    if (known != m_pBlocks->levels.end())
        return depth + known->second <= maxDepth;
    std::vector<unsigned char> sprms;
    if (depth >= maxDepth || !readBlock(offset, sprms))
        return false;
    // A cycle leads back to a block not yet remembered and ends at the depth limit.
    int levels = 1;
    for (const Reference& r : references(sprms.data(), static_cast<uint32_t>(sprms.size()))) {
        if (!blockInside(r.offset, depth + 1))
            return false;
        levels = std::max(levels, 1 + m_pBlocks->levels.at(r.offset));
    }
    m_pBlocks->levels[offset] = levels;
    return true;
}

uint32_t FKPPAPX::copyBlock(const StreamPair& data, uint32_t offset, int depth)
{
    const auto copied = m_pBlocks->copies.find(offset);
    if (copied != m_pBlocks->copies.end())
        return copied->second;
    std::vector<unsigned char> sprms;
    if (depth >= maxDepth || !readBlock(offset, sprms))
        StreamPair::failShortRead();
    const uint32_t position = data.tellWrite();
    m_pBlocks->copies[offset] = position;
    data.copy(offset, 2u + static_cast<unsigned int>(sprms.size()));
    for (const Reference& r : references(sprms.data(), static_cast<uint32_t>(sprms.size()))) {
        const uint32_t nested = copyBlock(data, r.offset, depth + 1);
        const uint32_t end = data.tellWrite();
        unsigned char b[4];
        putLe32(b, nested);
        data.write(b, 4, position + 2 + r.at);
        data.seekWrite(end, 0);
    }
    return position;
}

void FKPPAPX::writeReferences(const StreamPair& data, const std::vector<OFFSETS*>& list)
{
    for (const OFFSETS* o : list) {
        const uint32_t position = copyBlock(data, o->offset, 0);
        unsigned char b[4];
        putLe32(b, position);
        m_pMain->write(b, o->position, 4);
    }
}

void FKPPAPX::write(const StreamPair& data)
{
    writeReferences(data, m_vTableProps);
    writeReferences(data, m_vUndocumented);
}

} // namespace svtrengine
