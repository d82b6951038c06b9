/*
 * Classifies a run by its CHPX. For an inline picture, it reads the block in "Data" into records,
 * shapes, a blip store entry and a BLIP, so the block can be written back rebuilt. The flags set
 * by the first constructor (m_picture, m_drawn and m_dataValid) choose what write does: rebuild
 * the block, copy it by its PICF length, copy it by its stored length, or do nothing. setAnchor
 * and updateProperties change the shapes and must come before write, which also patches the run's
 * location operand in the main stream. Records and shapes are owned here and freed, also when
 * construction throws.
 */
#include "doc/CharacterPropertyExceptions.h"

#include "doc/CharSPRMs.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "doc/WordDocument.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "storage/StreamPair.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace svtrengine {

namespace {

// A goal size in twips scaled by thousandths (0: unscaled), truncated toward zero.
int32_t scaled(int16_t goal, uint16_t thousandths)
{
    // For example, goal 2880 at 500 thousandths gives 1440, and goal -7 at 500 gives -3 because
    // the division truncates toward zero.
    if (thousandths == 0)
        return goal;
    return static_cast<int32_t>(static_cast<int64_t>(goal) * thousandths / 1000);
}

} // namespace

CharacterPropertyExceptions::CharacterPropertyExceptions(MainStream* main, DataStream* data, int chpx, bool drawn,
                                                         FileShapeAddress* addresses)
    : m_dataValid(false), m_drawn(drawn), m_picHead(), m_ole(false), m_pData(data), m_picLocation(0),
      m_locationOffset(0), m_picture(false), m_pictureRun(false), m_pMain(main), m_bseHeader(), m_containerSize(0),
      m_dataLength(0)
{
    // A run without a CHPX keeps every flag false and m_locationOffset 0, so carried() is true and
    // write does nothing.
    if (chpx <= 0)
        return;
    const CharSPRMs sprms(main, chpx);
    // A constructor that throws runs no destructor, so the handler frees the records and shapes
    // read so far before rethrowing.
    try {
        if (sprms.isPicture()) {
            m_picture = true;
            m_pictureRun = true;
            m_picLocation = sprms.picLocation();
            m_locationOffset = sprms.picLocationOffset();
            // m_pictureRun stays set when "Data" is missing or too short for the head. Only
            // m_picture drops, so write leaves the run untouched.
            if (data == nullptr || !data->valid() || !inside(picHeadSize)) {
                m_picture = false;
                return;
            }
            data->bytes().seek(m_picLocation, 0);
            data->bytes().readExactly(m_picHead, picHeadSize);
            // For an undrawn run, what follows the PICF header decides. Without a shape container,
            // the block is a data block copied by its PICF length, if that lies inside "Data". A
            // container with no blip store entry after it marks the picture as drawn.
            if (!m_drawn) {
                if (!readRecordHeaders()) {
                    m_picture = false;
                    m_dataLength = picfLcb();
                    m_dataValid = inside(m_dataLength);
                } else {
                    WordDocument::setContainerLevel(m_vRecords);
                    WordDocument::parseRecords(m_vRecords, m_vShapes, data->bytes(), addresses);
                    if (!createFBSE()) {
                        m_drawn = true;
                    } else if (!m_vShapes.empty()) {
                        setAnchor();
                        m_blip.properties(m_vShapes.front());
                    }
                }
            }
            // A drawn picture is copied by its PICF length, so it stays a picture only when that
            // whole block lies in "Data".
            if (m_picture && m_drawn && !inside(picfLcb()))
                m_picture = false;
        } else if (sprms.isData()) {
            m_picLocation = sprms.picLocation();
            m_locationOffset = sprms.picLocationOffset();
            // A length the stream does not hold leaves the run's block not carried.
            if (inside(4)) {
                // A data block begins with its own 32-bit length, which is counted from the
                // location.
                data->bytes().seek(m_picLocation, 0);
                m_dataLength = data->bytes().read32();
                m_dataValid = inside(m_dataLength);
            }
        } else if (sprms.isOLE2()) {
            // An OLE run's location is an object number, so nothing is read from "Data".
            m_picLocation = sprms.picLocation();
            m_ole = true;
        }
    } catch (...) {
        for (Record* record : m_vRecords)
            delete record;
        for (Properties* shape : m_vShapes)
            delete shape;
        throw;
    }
}

CharacterPropertyExceptions::CharacterPropertyExceptions(MainStream* main, int chpx)
    : m_dataValid(false), m_drawn(false), m_picHead(), m_ole(false), m_pData(nullptr), m_picLocation(0),
      m_locationOffset(0), m_picture(false), m_pictureRun(false), m_pMain(main), m_bseHeader(), m_containerSize(0),
      m_dataLength(0)
{
    if (chpx <= 0)
        return;
    const CharSPRMs sprms(main, chpx);
    m_picLocation = sprms.picLocation();
    m_ole = sprms.isOLE2();
}

CharacterPropertyExceptions::~CharacterPropertyExceptions()
{
    for (Record* record : m_vRecords)
        delete record;
    for (Properties* shape : m_vShapes)
        delete shape;
}

bool CharacterPropertyExceptions::inside(uint64_t length) const
{
    // The sum is taken in 64 bits, so a location near the 32-bit limit plus a length does not wrap
    // below the stream size.
    return m_pData != nullptr && m_pData->valid() &&
           static_cast<uint64_t>(m_picLocation) + length <= m_pData->bytes().size();
}

uint16_t CharacterPropertyExceptions::cbHeader() const
{
    return le16(m_picHead + 4);
}

uint32_t CharacterPropertyExceptions::picfLcb() const
{
    return le32(m_picHead);
}

bool CharacterPropertyExceptions::readRecordHeaders()
{
    // A header shorter than the part of it that is read is no picture header.
    if (cbHeader() < picHeadSize || !inside(static_cast<uint64_t>(cbHeader()) + RecordHeader::size))
        return false;
    const StreamPair& data = m_pData->bytes();
    StreamPairInputStream in(data);
    std::unique_ptr<Record> shape(new Record());
    // The record right after the PICF header must be a shape container. Its length bounds the
    // children that are read next.
    shape->read(&in, m_picLocation + cbHeader());
    if (shape->type() != msofbtSpContainer)
        return false;
    const uint32_t length = shape->length();
    m_vRecords.push_back(shape.release());
    WordDocument::readContainerHeaders(data, length, m_vRecords);
    m_containerSize = length + RecordHeader::size;
    return true;
}

bool CharacterPropertyExceptions::createFBSE()
{
    // The blip store entry follows the PICF header and the whole shape container. If its header
    // would pass the end of "Data", false is returned and the picture is carried as drawn.
    const uint64_t at = static_cast<uint64_t>(m_picLocation) + cbHeader() + m_containerSize;
    const StreamPair& data = m_pData->bytes();
    if (at + RecordHeader::size > data.size())
        return false;
    data.seek(static_cast<unsigned int>(at), 0);
    data.readExactly(m_bseHeader, sizeof m_bseHeader);
    const RecordHeader header = RecordHeader::fromBytes(m_bseHeader);
    if (header.recType != msofbtBSE)
        return false;
    const uint32_t body = static_cast<uint32_t>(at) + RecordHeader::size;
    StreamPairInputStream in(data);
    m_fbse.read(&in, body);
    // A name (cbName bytes) lies between the entry's body and its BLIP; it stays with the entry.
    const uint8_t cbName = static_cast<uint8_t>(m_fbse.data()[33]);
    if (cbName != 0)
        m_fbse.read(&in, body, FileBlipStoreEntry::fixedSize + cbName);
    m_fbse.type(static_cast<MSOBLIPTYPE>(header.instance()));
    m_blip.read(new StreamPairInputStream(data), body + m_fbse.size());
    m_fbse.blip(&m_blip);
    return true;
}

void CharacterPropertyExceptions::setAnchor()
{
    const int32_t width = scaled(static_cast<int16_t>(le16(m_picHead + 28)), le16(m_picHead + 32));
    const int32_t height = scaled(static_cast<int16_t>(le16(m_picHead + 30)), le16(m_picHead + 34));
    for (Properties* shape : m_vShapes)
        shape->anchor(MSORECT{0, 0, width, height});
}

void CharacterPropertyExceptions::setAnchor(std::vector<FileBlipStoreEntry*> entries)
{
    // Only a picture that was read has a blip to compare with.
    if (m_fbse.blip() == nullptr)
        return;
    for (FileBlipStoreEntry* entry : entries) {
        Blip* blip = entry != nullptr ? entry->blip() : nullptr;
        if (blip == nullptr)
            continue;
        for (Properties* p : blip->propertiesPointers()) {
            const MSORECT anchor = p->anchor();
            // Only shapes still at the 1440 by 1440 default anchor change. A shape that matches
            // one of this run's shapes by pib takes that shape's anchor. Otherwise, a blip with
            // the same UID takes the BLIP's own anchor, if it has one.
            if (anchor.right != 1440 || anchor.bottom != 1440)
                continue;
            const auto own = std::find_if(m_vShapes.begin(), m_vShapes.end(),
                                          [p](Properties* q) { return p->pibEqual(q); });
            if (own != m_vShapes.end()) {
                p->anchor((*own)->anchor());
                break;
            }
            if (blip->rgbUidEqual(m_blip.rgbUid())) {
                MSORECT shown;
                if (m_blip.anchor(&shown))
                    p->anchor(shown);
                break;
            }
        }
    }
}

void CharacterPropertyExceptions::updateProperties()
{
    for (Properties* shape : m_vShapes)
        if (shape->modified())
            shape->update(m_vRecords);
}

void CharacterPropertyExceptions::patchLocation(uint32_t position)
{
    // The four bytes written are the sprmCPicLocation operand, stored little-endian at the offset
    // recorded during the walk.
    unsigned char bytes[4];
    putLe32(bytes, position);
    m_pMain->write(bytes, m_locationOffset, 4);
}

void CharacterPropertyExceptions::write(const StreamPair& data)
{
    // A non-picture with a valid block is copied by its stored length, and a drawn picture is
    // copied by its PICF length. A read picture is rebuilt below. Each case that writes points the
    // run at the output position first.
    if (!m_picture) {
        if (m_dataValid) {
            patchLocation(data.tellWrite());
            data.copy(m_picLocation, m_dataLength);
        }
        return;
    }
    if (m_drawn) {
        patchLocation(data.tellWrite());
        data.copy(m_picLocation, picfLcb());
        return;
    }

    const uint32_t position = data.tellWrite();
    std::vector<unsigned char> header(cbHeader());
    data.seek(m_picLocation, 0);
    data.readExactly(header.data(), static_cast<unsigned int>(header.size()));
    updateProperties();
    // The BLIP's size as it will be written (a WMF longer than its stored data is cut).
    {
        NullOutputStream sizing;
        m_blip.write(&m_fbse, sizing, m_pData->oleStream(), false, nullptr);
    }
    // Whatever followed the BLIP inside the old block (within "Data") goes with the block.
    const uint64_t blipEnd = static_cast<uint64_t>(m_blip.offset()) + m_blip.orgSize();
    const uint64_t oldEnd = std::min<uint64_t>(static_cast<uint64_t>(m_picLocation) + picfLcb(), data.size());
    // For example, a block at 1000 with PICF length 500 ends at 1500. A BLIP read from 1200 with
    // 250 bytes ends at 1450, which leaves a tail of 50 that is copied after the new BLIP.
    const uint64_t tail = oldEnd > blipEnd ? oldEnd - blipEnd : 0;

    const uint64_t bseLength = static_cast<uint64_t>(m_fbse.size()) + m_blip.size();
    m_containerSize = m_vRecords.front()->length() + RecordHeader::size;
    // The new block length covers the header, the shape container with its header, the entry's
    // record header, the entry and BLIP, and the tail. Both the length and the block's end must
    // fit in 32 bits.
    const uint64_t lcb = header.size() + static_cast<uint64_t>(m_containerSize) + RecordHeader::size + bseLength + tail;
    if (lcb > UINT32_MAX || static_cast<uint64_t>(position) + lcb > UINT32_MAX)
        fail(L"Picture block too large for the Data stream");
    RecordHeader bse = RecordHeader::fromBytes(m_bseHeader);
    // The entry's record keeps its version bits and takes the blip type as its instance. Its
    // length becomes the entry plus the BLIP as rewritten.
    bse.verInstance = static_cast<uint16_t>((bse.verInstance & 0xF) | ((static_cast<unsigned>(m_fbse.type()) & 0xFFF) << 4));
    bse.recLen = static_cast<uint32_t>(bseLength);
    bse.toBytes(m_bseHeader);
    putLe32(header.data(), static_cast<uint32_t>(lcb));
    putLe32(m_picHead, static_cast<uint32_t>(lcb));

    patchLocation(position);
    data.write(header.data(), static_cast<unsigned int>(header.size()));
    StreamPairOutputStream out(data);
    StreamPairInputStream in(data);
    // The records are written in the order they were read, container first, carrying the
    // properties that updateProperties put back.
    for (const Record* record : m_vRecords)
        record->write(out, in, true);
    data.write(m_bseHeader, sizeof m_bseHeader);
    m_fbse.offset(position + static_cast<uint32_t>(header.size()));
    m_fbse.write(out);
    m_blip.write(&m_fbse, out, m_pData->oleStream(), true, m_blip.sourceStream());
    if (tail != 0)
        data.copy(static_cast<unsigned int>(blipEnd), static_cast<unsigned int>(tail));
}

} // namespace svtrengine
