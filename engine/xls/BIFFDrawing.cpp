// The drawing operations of a BIFF record: reading the drawing group's blip store and a sheet
// drawing's records (with the OBJ, text object and MSODRAWING records it spans), the model of
// its containers, and writing both back.
#include "xls/BIFFRecord.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"
#include "storage/StreamPair.h"
#include "xls/BIFFColumn.h"
#include "xls/BIFFRow.h"
#include "xls/DGCONTAINER.h"
#include "xls/ExcelClientAnchorReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace svtrengine {

namespace {

// Thrown wherever a drawing record or blip store entry declares more bytes than its BIFF record or
// enclosing container has left.
[[noreturn]] void lengthError()
{
    throw IOException(new StringErrorDetail(L"Record length error"));
}

// The records that end a shape whose OBJ record or text object follows.
const uint16_t clientTextbox = 0xF00D;
const uint16_t clientData = 0xF011;
// Subrecord types in an OBJ record's data, as objLayout walks them: ftEnd stops the walk, and
// pioIcon is the bit tested in the picture flags.
const uint16_t ftEnd = 0x00;
const uint16_t ftPioGrbit = 0x08;
const uint16_t ftPictFmla = 0x09;
const uint16_t ftCmo = 0x15;
const uint16_t pioIcon = 0x0008;
// Each of the four crop properties a re-encoded picture may add to a table is 6 bytes.
const unsigned int cropGrowth = 6;

// Plain byte search for text, without its terminating NUL, anywhere in the first count bytes. For
// example, "Package" is found in the nine bytes "xxPackage" at index 2.
bool contains(const unsigned char* bytes, size_t count, const char* text)
{
    const size_t n = std::strlen(text);
    if (count < n)
        return false;
    // The earlier count < n test means i + n <= count keeps every memcmp inside the buffer.
    for (size_t i = 0; i + n <= count; ++i)
        if (std::memcmp(bytes + i, text, n) == 0)
            return true;
    return false;
}

// Writes to the output side of a stream pair at its write position, unbuffered, so that it
// can be interleaved with the pair's own writes.
class PairOutputStream : public OutputStream {
public:
    explicit PairOutputStream(const StreamPair& stream) : m_stream(stream) {}
    // Writes in chunks of at most 1 << 20 bytes so each length fits the unsigned int handed to the
    // pair. For example, 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848. It always
    // reports all n bytes as written.
    unsigned long write(unsigned char* buffer, unsigned long n) override
    {
        unsigned long done = 0;
        while (done < n) {
            const unsigned int chunk = static_cast<unsigned int>(std::min<unsigned long>(n - done, 1u << 20));
            m_stream.write(buffer + done, chunk);
            done += chunk;
        }
        return n;
    }
    void write(int byte) override
    {
        unsigned char b = static_cast<unsigned char>(byte);
        m_stream.write(&b, 1);
    }

private:
    // Only a reference is held, so the pair must outlive this stream.
    const StreamPair& m_stream;
};

// Returns false without seeking when fewer than headerSize bytes lie past offset. Otherwise it
// leaves the stream at the record's data, which readTextObject relies on. The id is the first two
// little-endian bytes and the length the next two.
bool readBIFFHeader(const StreamPair& stream, unsigned int offset, BIFFRecord::BIFFHEADER& header)
{
    if (static_cast<uint64_t>(offset) + BIFFRecord::headerSize > stream.size())
        return false;
    stream.seek(offset, 0);
    unsigned char bytes[BIFFRecord::headerSize];
    stream.readExactly(bytes, BIFFRecord::headerSize);
    header.id = le16(bytes);
    header.length = le16(bytes + 2);
    return true;
}

// Little-endian id and length. The length is cut to 16 bits, so callers check it against
// maxDataLength first.
void putHeader(const StreamPair& stream, uint16_t id, unsigned int length)
{
    unsigned char bytes[BIFFRecord::headerSize] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                                   static_cast<unsigned char>(length),
                                                   static_cast<unsigned char>(length >> 8)};
    stream.write(bytes, BIFFRecord::headerSize);
}

// Depth-first search of a group tree without recursion: path ends with the group found.
template <typename Match>
bool findGroup(_SPGRCONTAINER* root, Match match, std::vector<_SPGRCONTAINER*>& path)
{
    // Each pending entry carries its depth, and path is cut to that depth before the group is
    // appended, so path is always the chain from root to the group under test. For example, with
    // root R holding A and B, and A holding C, the order is R, A, C, B, and C gives the path R, A,
    // C. Children are pushed in reverse so they are tried in document order.
    std::vector<std::pair<_SPGRCONTAINER*, size_t>> pending{{root, 0}};
    while (!pending.empty()) {
        const std::pair<_SPGRCONTAINER*, size_t> top = pending.back();
        pending.pop_back();
        path.resize(top.second);
        path.push_back(top.first);
        if (match(top.first))
            return true;
        for (auto it = top.first->children.rbegin(); it != top.first->children.rend(); ++it)
            pending.emplace_back(*it, top.second + 1);
    }
    path.clear();
    return false;
}

} // namespace

// The subrecords of an OBJ record that embedding and flattening look at.
struct BIFFRecord::ObjLayout {
    bool common = false;          // the first subrecord is the common object data
    bool icon = false;            // picture flags seen before the formula mark an icon
    bool formula = false;         // a picture formula lies wholly inside the record
    unsigned int formulaAt = 0;   // offset of its subrecord header in the data
    unsigned int formulaSize = 0; // its cb
    // The OBJ record's data as read; formulaAt indexes into it.
    std::vector<unsigned char> data;

    // The formula's bytes without the trailing 4-byte storage identifier.
    const unsigned char* formulaBytes() const { return data.data() + formulaAt + 4; }
    unsigned int formulaLength() const { return formulaSize >= 4 ? formulaSize - 4 : 0; }
};

// The 16-bit field at bytes 10 and 11 of the text object's data, or 0 when the data is shorter
// than 12 bytes.
unsigned int BIFFRecord::TEXTOBJRECORD::cchText() const
{
    return data.size() >= 12 ? le16(data.data() + 10) : 0;
}

// The 16-bit field at bytes 12 and 13, or 0 when the data is shorter than 14 bytes.
unsigned int BIFFRecord::TEXTOBJRECORD::cbRuns() const
{
    return data.size() >= 14 ? le16(data.data() + 12) : 0;
}

// ---- reading -------------------------------------------------------------------------------

void BIFFRecord::createRecords()
{
    if (m_header.id == MSODRAWING && joined()) {
        // A first record of exactly 8224 bytes: its OBJ and text object records lie in the
        // stream behind the joined run, so the drawing cannot be followed and is copied as read.
        m_bAsRead = true;
        scanAsRead(*m_pJoinedInput, m_joinedSize);
        return;
    }
    // Any other record is parsed from its own input, which starts at m_dataOffset unless it is
    // joined.
    readDrawing(*getInputStream());
}

void BIFFRecord::readDrawing(InputStream& in)
{
    const bool sheet = m_header.id == MSODRAWING;
    // A joined input starts at 0. Otherwise offsets are those of the shared stream, beginning at
    // this record's data. segmentEnd is always the end of the BIFF record currently being read.
    uint64_t position = joined() ? 0 : m_dataOffset;
    uint64_t segmentEnd = position + (joined() ? m_joinedSize : m_header.length);
    if (sheet) {
        // Both maps are keyed by the data offset of each BIFF record the drawing spans. Lengths
        // keep the sizes as read, for roomToGrow and the header rewrites. Deltas collect the
        // growth from property updates in updateProperties.
        m_segmentDeltas[static_cast<uint32_t>(position)] = 0;
        m_segmentLengths[static_cast<uint32_t>(position)] = m_header.length;
    }
    if (segmentEnd - position < RecordHeader::size)
        return;
    RecordVector& records = m_vDrawingRecords.records();
    {
        // The first record must be a container whose type lies between the drawing group and shape
        // containers. Otherwise nothing is kept, and the unique_ptr frees it on return.
        std::unique_ptr<Record> first(new Record(&in, static_cast<uint32_t>(position)));
        if (!first->container() || first->type() < msofbtDggContainer || first->type() > msofbtSpContainer)
            return; // no drawing content of its own
        records.push_back(first.release());
    }
    // Counts the first container's body still unread. Every header and every atom body is
    // subtracted, but container bodies are not skipped, because their children follow as records
    // of their own. For example, a container holding one atom of 16 bytes has length 16 +
    // RecordHeader::size and is used up exactly.
    int64_t remaining = records.back()->length();
    position += RecordHeader::size;
    bool fresh = true; // a drawing record was read in the current BIFF record
    const Record* fsp = nullptr;
    for (;;) {
        // The segment-end test comes before the remaining == 0 test, so an OBJ or text object that
        // follows the drawing's last record is still absorbed.
        if (sheet && position == segmentEnd) {
            bool ends = false;
            absorbAt(position, segmentEnd, remaining, records.size() - 1, fresh, fsp, ends);
            if (ends)
                break;
            fresh = false; // a new BIFF record began
            continue;
        }
        if (remaining == 0)
            break;
        // On this path a record header may not straddle two BIFF records.
        if (segmentEnd - position < RecordHeader::size)
            lengthError();
        Record* record = new Record();
        records.push_back(record);
        record->read(&in, static_cast<uint32_t>(position));
        position += RecordHeader::size;
        remaining -= RecordHeader::size;
        if (!record->container()) {
            // An atom's body must fit in the current BIFF record.
            if (record->length() > segmentEnd - position)
                lengthError();
            position += record->length();
            remaining -= record->length();
        }
        // A negative count means a child ran past the end of the first container.
        if (remaining < 0)
            lengthError();
        // The latest shape atom is remembered so absorbAt can tie an embedded PDF OBJ to its
        // shape.
        if (record->type() == msofbtSp)
            fsp = record;
        fresh = true;
    }
    // Bytes of the BIFF record beyond the drawing: the records cannot be written in its place.
    if (position != segmentEnd)
        m_bAsRead = true;
    // The drawing counts as continued once any interlude was recorded, including an absorbed OBJ
    // or text object with nothing following it.
    m_bContinued = !m_vInterludes.empty();
    RecordList::setContainerLevel(records.begin(), records.end(), 1);
}

void BIFFRecord::absorbAt(uint64_t& position, uint64_t& segmentEnd, int64_t remaining, size_t current, bool fresh,
                          const Record*& fsp, bool& ends)
{
    // The interlude is tied by index to the last drawing record read, so writeMSODrawing can emit
    // it again after that same record.
    const Record* record = m_vDrawingRecords.records()[current];
    Interlude interlude;
    interlude.afterRecord = current;
    unsigned int at = static_cast<unsigned int>(position);
    BIFFHEADER next;
    bool haveNext = readBIFFHeader(*m_pStream, at, next);
    // A text object is taken only after a client textbox read in this BIFF record, and only while
    // the first container still has bytes left. An OBJ after client data needs no remaining bytes.
    if (fresh && remaining > 0 && record->type() == clientTextbox && haveNext && next.id == TXO) {
        interlude.textOffset = at;
        at = readTextObject(at, interlude);
        haveNext = readBIFFHeader(*m_pStream, at, next);
    } else if (fresh && record->type() == clientData && haveNext && next.id == OBJ) {
        // The OBJ becomes a BIFFRecord of its own, written back through its own write. fsp is
        // cleared so a shape's PDF mark cannot pass to a later OBJ.
        interlude.object.reset(new BIFFRecord(*m_pStream, at, m_pBuilder));
        at += interlude.object->size();
        if (fsp && interlude.object->IsEmbeddedPDF())
            m_pdfShapes.insert(fsp);
        fsp = nullptr;
        haveNext = readBIFFHeader(*m_pStream, at, next);
    }
    const bool absorbed = interlude.object || interlude.text;
    if (remaining == 0 || !haveNext || (next.id != MSODRAWING && next.id != CONTINUE)) {
        // The drawing ends here, or goes on after another substream (an embedded chart). Cut
        // short anywhere else, its shapes after this point are not read: whatever pictures
        // they show, nothing of it may change.
        if (absorbed)
            m_vInterludes.push_back(std::move(interlude));
        // If the next record is BOF, the drawing resumes after an embedded substream and is still
        // rebuilt. Any other early end forces the as-read path.
        if (remaining != 0 && (!haveNext || next.id != BOF))
            m_bAsRead = true;
        ends = true;
        return;
    }
    // The following MSODRAWING or CONTINUE header is kept so writeInterlude can rewrite it with
    // the segment's new length.
    interlude.followed = true;
    interlude.next = next;
    interlude.nextOffset = at;
    m_vInterludes.push_back(std::move(interlude));
    if (next.length == maxDataLength) {
        // The drawing goes on in a run of 8224-byte records whose records cross the records'
        // ends: it is copied as read, its shapes read from the joined run.
        joinContinuation(at);
        m_bAsRead = true;
        ends = true;
        return;
    }
    // The next segment's key is nextOffset + headerSize, which is the key writeInterlude looks up.
    position = static_cast<uint64_t>(at) + headerSize;
    segmentEnd = position + next.length;
    // A segment claiming bytes past the stream's end fails as a short read.
    if (segmentEnd > m_pStream->size())
        StreamPair::failShortRead();
    m_segmentDeltas[static_cast<uint32_t>(position)] = 0;
    m_segmentLengths[static_cast<uint32_t>(position)] = next.length;
    ends = false;
}

unsigned int BIFFRecord::readTextObject(unsigned int offset, Interlude& interlude)
{
    BIFFHEADER header;
    if (!readBIFFHeader(*m_pStream, offset, header))
        StreamPair::failShortRead();
    std::unique_ptr<TEXTOBJRECORD> text(new TEXTOBJRECORD);
    text->header = header;
    m_pStream->requireLeft(header.length, 1);
    text->data.resize(header.length);
    if (header.length != 0)
        m_pStream->readExactly(text->data.data(), header.length);
    // at is the offset just past the TXO record.
    unsigned int at = offset + headerSize + header.length;
    // The CONTINUE records of the text (cchText characters; each of these records starts with a
    // byte whose bit 0 says whether its characters take two bytes), then those of its
    // formatting runs (cbRuns bytes). The records after them belong to the drawing: some
    // writers go on with it in a CONTINUE record.
    uint64_t characters = text->cchText();
    // Formatting runs are counted only when the text has characters.
    uint64_t runs = characters != 0 ? text->cbRuns() : 0;
    BIFFHEADER next;
    while ((characters != 0 || runs != 0) && readBIFFHeader(*m_pStream, at, next) && next.id == CONTINUE) {
        unsigned int bytes = next.length;
        if (characters != 0 && bytes != 0) {
            // readBIFFHeader left the stream at the record's data.
            const unsigned int width = (m_pStream->readByte() & 1) != 0 ? 2 : 1;
            // The characters this record holds after its flag byte. For example, a CONTINUE of
            // length 21 with bit 0 set holds (21 - 1) / 2 = 10 characters; with 25 left, 15
            // remain. With only 4 left, the other 21 - 1 - 8 = 12 bytes count toward the runs.
            const uint64_t held = (bytes - 1u) / width;
            if (held < characters) {
                characters -= held;
                bytes = 0;
            } else {
                // The rest of the record begins the formatting runs.
                bytes = static_cast<unsigned int>(bytes - 1u - characters * width);
                characters = 0;
            }
        }
        // min keeps runs from wrapping below zero when a record holds more than the runs need.
        runs -= std::min<uint64_t>(runs, bytes);
        // Each CONTINUE is kept whole as its own BIFFRecord and written back unchanged. The loop
        // also stops at the first record that cannot be read or is not a CONTINUE.
        interlude.continues.emplace_back(new BIFFRecord(*m_pStream, at, m_pBuilder));
        at += interlude.continues.back()->size();
    }
    interlude.text = std::move(text);
    return at;
}

// joinRun gathers the run that starts at offset into a temporary file, filling
// m_vContinuationHeaders and m_continuationSize. spans then uses both to give the run's full
// extent.
void BIFFRecord::joinContinuation(unsigned int offset)
{
    BIFFHEADER first;
    if (!readBIFFHeader(*m_pStream, offset, first))
        StreamPair::failShortRead();
    m_pJoinedContinuation.reset(new TempFile(true));
    {
        TempFileOutputStream out(m_pJoinedContinuation.get());
        joinRun(*m_pStream, first, out, m_vContinuationHeaders, m_continuationSize);
        out.close();
    }
    // The joined file is reopened as the input that createProperties reads these as-read records
    // from.
    m_pAsReadInput.reset(new FileInputStream(m_pJoinedContinuation->name()));
    scanAsRead(*m_pAsReadInput, m_continuationSize);
}

void BIFFRecord::scanAsRead(InputStream& in, uint64_t size)
{
    // Lenient: every record header that lies wholly in the data, containers entered.
    RecordVector& records = m_vAsReadRecords.records();
    uint64_t position = 0;
    // Never throws. An atom whose length claims more than is left is kept, but it ends the scan.
    while (size - position >= RecordHeader::size) {
        Record* record = new Record();
        records.push_back(record);
        record->read(&in, static_cast<uint32_t>(position));
        position += RecordHeader::size;
        if (!record->container()) {
            if (record->length() > size - position)
                break;
            position += record->length();
        }
    }
}

BIFFRecord::ObjLayout BIFFRecord::objLayout() const
{
    ObjLayout layout;
    if (m_header.id != OBJ || joined())
        return layout;
    // Reads the whole OBJ data each call; only a non-joined OBJ gets a layout.
    layout.data.resize(m_readLength);
    m_pStream->seek(m_dataOffset, 0);
    if (m_readLength != 0)
        m_pStream->readExactly(layout.data.data(), m_readLength);
    const std::vector<unsigned char>& d = layout.data;
    if (d.size() < 4 || le16(d.data()) != ftCmo)
        return layout;
    layout.common = true;
    // Every subrecord must lie inside the record: a size that claims more ends the walk.
    size_t at = 4 + static_cast<size_t>(le16(d.data() + 2));
    // For example, with ftCmo cb 18 the walk starts at 22. Picture flags at 22 with cb 2 and the
    // icon bit set mark an icon, and the walk moves to 28. A picture formula at 28 with cb 20
    // gives formula bytes 32 to 47, and its storage identifier is bytes 48 to 51.
    while (at + 4 <= d.size()) {
        const uint16_t ft = le16(d.data() + at);
        const uint16_t cb = le16(d.data() + at + 2);
        // ftEnd or a subrecord overrunning the data ends the walk, leaving formula false.
        if (ft == ftEnd || at + 4 + cb > d.size())
            break;
        if (ft == ftPioGrbit && cb >= 2 && (le16(d.data() + at + 4) & pioIcon) != 0)
            layout.icon = true;
        // The walk stops at the formula, so picture flags after it do not count toward icon.
        if (ft == ftPictFmla) {
            layout.formula = true;
            layout.formulaAt = static_cast<unsigned int>(at);
            layout.formulaSize = cb;
            break;
        }
        at += 4 + static_cast<size_t>(cb);
    }
    return layout;
}

bool BIFFRecord::IsEmbeddedPDF() const
{
    // objLayout seeks the shared stream, so the position is put back for a caller in the middle of
    // reading the drawing.
    const unsigned int position = m_pStream->tell();
    const ObjLayout layout = objLayout();
    m_pStream->seek(position, 0);
    if (!layout.formula)
        return false;
    // Either marker text anywhere in the formula bytes counts as a PDF.
    return contains(layout.formulaBytes(), layout.formulaLength(), "AcroExch.Document.")
        || contains(layout.formulaBytes(), layout.formulaLength(), "Acrobat Document");
}

void BIFFRecord::read(FileBlipStoreEntry* entry) const
{
    // Reads from the input's current position, which createFBSE sets first.
    entry->read(getInputStream());
}

void BIFFRecord::read(Blip* blip, unsigned int offset) const
{
    InputStream* in = nullptr;
    if (m_pJoined)
        in = new FileInputStream(m_pJoined->name());
    else
        in = new StreamPairInputStream(*m_pStream);
    blip->read(in, offset); // the blip owns its input from here on
    // A file stays closed until the blip reads its picture again: a workbook may hold
    // thousands of blips.
    in->close();
}

void BIFFRecord::createFBSE(std::vector<FileBlipStoreEntry*>& entries) const
{
    // Only a drawing group whose first record is the drawing group container has a blip store to
    // read.
    if (m_header.id != MSODRAWINGGROUP || m_vDrawingRecords.records().empty()
        || m_vDrawingRecords.records().front()->type() != msofbtDggContainer)
        return;
    InputStream* in = getInputStream();
    for (const Record* record : m_vDrawingRecords.records()) {
        if (record->type() != msofbtBSE || record->container())
            continue;
        FileBlipStoreEntry* entry = new FileBlipStoreEntry();
        entries.push_back(entry);
        // The fixed part must fit before any of it is read.
        if (record->length() < FileBlipStoreEntry::fixedSize)
            lengthError();
        in->seek(static_cast<int>(record->bitOffset()), 0);
        read(entry);
        // A named entry: the name (cbName bytes, byte 33) lies between the entry and its blip.
        const unsigned int named = FileBlipStoreEntry::fixedSize + static_cast<unsigned char>(entry->data()[33]);
        if (named > record->length())
            lengthError();
        // A named entry is read again with its name included.
        if (named != FileBlipStoreEntry::fixedSize)
            entry->read(in, record->bitOffset(), named);
        // The blip type comes from the record's instance field.
        entry->type(static_cast<MSOBLIPTYPE>(record->instance()));
        // A group that cannot be rebuilt keeps its blips unread: nothing of it changes.
        if (m_bAsRead || !entry->valid() || record->length() == named)
            continue;
        std::unique_ptr<Blip> blip(new Blip());
        read(blip.get(), record->bitOffset() + named);
        // The blip is attached only when it fits in the bytes after the name. Otherwise the entry
        // has no blip, and write passes it through as read.
        if (blip->size() <= record->length() - named)
            entry->blip(blip.release());
    }
}

void BIFFRecord::createProperties(MSOPOINT& size, const std::vector<BIFFRow*>& rows,
                                  const std::vector<BIFFColumn*>& columns, ClientAnchorState* state)
{
    ExcelClientAnchorReader reader(this, rows, columns, state);
    const auto readShapes = [&](const RecordVector& records, InputStream& in, bool lenient) {
        // Each OPT is paired with the latest Sp atom before it. fsp is then cleared, so a second
        // OPT with no Sp of its own gets a null shape.
        Record* fsp = nullptr;
        for (Record* record : records) {
            if (record->type() == msofbtSp) {
                fsp = record;
            } else if (record->type() == msofbtOPT) {
                try {
                    m_vProperties.emplace_back(new Properties(in, record, fsp, size, 1.0, 1.0, &reader));
                } catch (const PropertySizeException&) {
                    if (!lenient)
                        throw;
                } catch (const Exception&) {
                    // That shape only is passed over.
                }
                fsp = nullptr;
            }
        }
    };
    // The drawing's own records are read strictly; as-read records follow from the joined file
    // when there is one.
    readShapes(m_vDrawingRecords.records(), *getInputStream(), false);
    if (!m_vAsReadRecords.records().empty())
        readShapes(m_vAsReadRecords.records(), m_pAsReadInput ? *m_pAsReadInput : *getInputStream(), true);
    // A sheet drawing whose BIFF records could not hold the crop growth is written as read.
    if (m_header.id == MSODRAWING && !m_bAsRead && !roomToGrow())
        m_bAsRead = true;
}

bool BIFFRecord::roomToGrow() const
{
    // The most each BIFF record can grow by: the crop properties its picture tables lack.
    std::map<uint32_t, unsigned int> growth;
    for (const auto& shape : m_vProperties) {
        // Only shapes with a picture property may gain crop properties.
        if (!shape->pid(Properties::pidPib))
            continue;
        unsigned int missing = 0;
        for (unsigned short pid = Properties::pidCropFromTop; pid <= Properties::pidCropFromRight; ++pid)
            if (!shape->pid(pid))
                ++missing;
        // upper_bound and one step back find the segment with the greatest data offset not above
        // the OPT, which is the BIFF record holding it. For example, with segments at 4 and 8100,
        // an OPT at 8150 falls in 8100. An OPT before every segment is skipped.
        auto segment = m_segmentLengths.upper_bound(shape->getRecord()->bitOffset());
        if (segment == m_segmentLengths.begin())
            continue;
        --segment;
        growth[segment->first] += missing * cropGrowth;
    }
    // For example, a segment of 200 bytes holding two shapes with no crop properties needs 200 +
    // 48 bytes.
    for (const auto& g : growth)
        if (m_segmentLengths.at(g.first) + g.second > maxDataLength)
            return false;
    return true;
}

std::vector<Properties*> BIFFRecord::getProperties() const
{
    // The pointers stay owned by m_vProperties and live only as long as this record.
    std::vector<Properties*> out;
    for (const auto& shape : m_vProperties)
        out.push_back(shape.get());
    return out;
}

void BIFFRecord::createPropUpdates(std::vector<DGCONTAINER*>& containers)
{
    const RecordVector& records = m_vDrawingRecords.records();
    if (m_header.id != MSODRAWING || records.empty())
        return;
    DGCONTAINER* container = nullptr;
    // The open groups, innermost last.
    std::vector<_SPGRCONTAINER*> open;
    if (records.front()->type() != msofbtDgContainer) {
        // The rest of a drawing interrupted by another substream: it goes on in the innermost
        // open group of the last drawing container. Without one, nothing of it can be patched.
        if (!containers.empty()) {
            container = containers.back();
            const std::vector<_SPGRCONTAINER*>* level = &container->groups;
            // Descends along the last group at each level while it is not yet fully consumed. This
            // rebuilds the stack of groups the interrupted drawing is still inside.
            while (!level->empty() && level->back()->consumed < level->back()->length) {
                open.push_back(level->back());
                level = &open.back()->children;
            }
        }
        // Without a container to continue, with one already written as read, or with no open
        // group, this record goes as read.
        if (!container || container->asRead || open.empty()) {
            m_bAsRead = true;
            return;
        }
    }
    // Pops each group whose consumed bytes reached its length, adding its whole size (header plus
    // length) to its parent. For example, a group of length 40 holding one 32-byte atom closes
    // once that atom's header and body are counted.
    const auto closeComplete = [&open] {
        while (!open.empty() && open.back()->consumed >= open.back()->length) {
            const _SPGRCONTAINER* done = open.back();
            open.pop_back();
            if (!open.empty())
                open.back()->consumed += done->length + RecordHeader::size;
        }
    };
    for (const Record* record : records) {
        if (record->type() == msofbtDgContainer && record->container()) {
            container = new DGCONTAINER();
            containers.push_back(container);
            container->offset = record->bitOffset();
            container->length = record->length();
            container->asRead = m_bAsRead;
            // A new drawing container starts with no open groups.
            open.clear();
            continue;
        }
        // Records before any drawing container belong to no model.
        if (!container)
            continue;
        if (record->type() == msofbtSpgrContainer && record->container()) {
            _SPGRCONTAINER* group = new _SPGRCONTAINER();
            group->offset = record->bitOffset();
            group->length = record->length();
            (open.empty() ? container->groups : open.back()->children).push_back(group);
            open.push_back(group);
            closeComplete();
            continue;
        }
        // Outside every group, only OPT offsets matter, recorded on the container.
        if (open.empty()) {
            if (record->type() == msofbtOPT)
                container->optOffsets.push_back(record->bitOffset());
            continue;
        }
        _SPGRCONTAINER* group = open.back();
        // A container counts only its header here; its body is counted through its children.
        if (record->container()) {
            group->consumed += RecordHeader::size;
        } else {
            group->consumed += RecordHeader::size + record->length();
            if (record->type() == msofbtOPT)
                group->optOffsets.push_back(record->bitOffset());
        }
        closeComplete();
    }
    // Marking the container lets a later record that continues it see the as-read flag and go as
    // read too.
    if (m_bAsRead && container)
        container->asRead = true;
}

void BIFFRecord::createBlipIndicesToIgnore(std::set<int>& blips) const
{
    // Only non-negative blip IDs of shapes marked as embedded PDFs are collected.
    for (const Record* fsp : m_pdfShapes)
        for (const auto& shape : m_vProperties)
            if (shape->belongsToShape(fsp) && shape->getBlipID() >= 0)
                blips.insert(shape->getBlipID());
}

void BIFFRecord::createBlipIndicesToKeep(std::set<int>& blips) const
{
    // Only a drawing copied as read keeps every blip its shapes refer to, since its bytes are not
    // rewritten.
    if (!m_bAsRead)
        return;
    for (const auto& shape : m_vProperties)
        for (int n : shape->blipIndexes())
            blips.insert(n);
}

std::vector<BIFFRecord*> BIFFRecord::objects() const
{
    // The absorbed OBJ records in stream order; the interludes keep ownership.
    std::vector<BIFFRecord*> out;
    for (const Interlude& interlude : m_vInterludes)
        if (interlude.object)
            out.push_back(interlude.object.get());
    return out;
}

size_t BIFFRecord::textObjectCount() const
{
    size_t n = 0;
    for (const Interlude& interlude : m_vInterludes)
        if (interlude.text)
            ++n;
    return n;
}

std::vector<BIFFRecord::Span> BIFFRecord::spans() const
{
    std::vector<Span> out;
    // A joined record spans size(), its whole run. Otherwise the span is the bytes read plus one
    // header.
    out.push_back(Span{m_headerOffset, m_header.id, joined() ? size() : m_readLength + headerSize});
    for (const Interlude& interlude : m_vInterludes) {
        if (interlude.object)
            out.push_back(Span{interlude.object->headerOffset(), OBJ, interlude.object->size()});
        if (interlude.text) {
            out.push_back(Span{interlude.textOffset, interlude.text->header.id,
                               headerSize + interlude.text->header.length});
            for (const auto& c : interlude.continues)
                out.push_back(Span{c->headerOffset(), CONTINUE, c->size()});
        }
        if (interlude.followed) {
            unsigned int bytes = headerSize + interlude.next.length;
            // When a joined continuation ended the drawing, the last following record spans the
            // whole run: each CONTINUE header plus the joined data.
            if (m_pJoinedContinuation && &interlude == &m_vInterludes.back())
                bytes = static_cast<unsigned int>(m_vContinuationHeaders.size()) * headerSize + m_continuationSize;
            out.push_back(Span{interlude.nextOffset, interlude.next.id, bytes});
        }
    }
    return out;
}

// ---- writing -------------------------------------------------------------------------------

bool BIFFRecord::sizeChangedBy(unsigned int asRead, unsigned int now, unsigned int written, unsigned int reduction)
{
    // Positive when the record shrank. For example, 50,000 bytes of blip data read, 30,000 now and
    // a header reduction of 20 give 20,020.
    m_sizeDelta = static_cast<int>(asRead) - static_cast<int>(now) + static_cast<int>(reduction);
    if (joined() && m_joinedSize > maxDataLength) {
        // The CONTINUE headers on both sides count: the record as read against the run written.
        m_sizeDelta = static_cast<int>(size()) - static_cast<int>(clrRequired(written) * headerSize + written);
        return true;
    }
    return false;
}

void BIFFRecord::write(const StreamPair& stream, std::vector<FileBlipStoreEntry*>& entries)
{
    bool changed = false;
    for (const FileBlipStoreEntry* entry : entries)
        if (entry && entry->blip() && entry->blip()->optimized())
            changed = true;
    // Nothing is rebuilt unless some blip was optimized. As-read and empty drawing groups are
    // copied through write(stream).
    if (!changed || m_bAsRead || m_vDrawingRecords.records().empty()) {
        write(stream);
        return;
    }
    const RecordVector& records = m_vDrawingRecords.records();
    // Each entry goes with the blip store record of its number.
    std::vector<std::pair<size_t, FileBlipStoreEntry*>> bse;
    // Blip store atoms are matched to entries by order. Extra atoms get null and fewer atoms leave
    // entries over, and both fail the count test below.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->type() == msofbtBSE && !records[i]->container())
            bse.emplace_back(i, bse.size() < entries.size() ? entries[bse.size()] : nullptr);
    if (bse.size() != entries.size())
        throw IOException(new StringErrorDetail(L"Blip store entries do not match the drawing group"));

    unsigned int asRead = 0, now = 0, reduction = 0;
    for (const FileBlipStoreEntry* entry : entries) {
        if (entry && entry->blip()) {
            asRead += entry->blip()->orgDataSize();
            now += entry->blip()->dataSize();
            reduction += entry->blip()->headerReduction();
        }
    }
    // New record lengths: a named entry keeps its name before the blip.
    for (const auto& b : bse) {
        if (!b.second->blip())
            continue; // written whole as read
        Record* record = records[b.first];
        // The entry's bytes (fixed part plus name) and its blip. The change goes to
        // RecordList::adjustRecordLength before the atom's own length is set.
        const int64_t length = static_cast<int64_t>(b.second->size()) + b.second->blip()->size();
        const int change = static_cast<int>(length - static_cast<int64_t>(record->length()));
        if (change != 0)
            RecordList::adjustRecordLength(records, records.begin() + static_cast<long>(b.first), change);
        record->length(static_cast<uint32_t>(length));
        record->instance(static_cast<unsigned int>(b.second->type()));
    }
    // The group goes to a temporary file first, because its final length is known only after the
    // blips are written.
    TempFile temp(true);
    {
        TempFileOutputStream out(&temp);
        InputStream& in = *getInputStream();
        OLEStream unused;
        size_t next = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (next < bse.size() && bse[next].first == i) {
                FileBlipStoreEntry* entry = bse[next++].second;
                if (entry->blip()) {
                    // Written with false where the entry and blip replace its body, and with true
                    // for every other record.
                    records[i]->write(out, in, false);
                    entry->write(out);
                    Blip* blip = entry->blip();
                    const unsigned int expected = blip->size();
                    InputStream* source = blip->sourceStream();
                    // The source is opened only for this write and closed on every path, matching
                    // read(Blip*), which left it closed.
                    source->open();
                    unsigned int bytes = 0;
                    try {
                        bytes = blip->write(entry, out, unused, true, source);
                    } catch (...) {
                        source->close();
                        throw;
                    }
                    source->close();
                    // The record length was set from blip->size(), so any other count would leave
                    // it wrong.
                    if (bytes != expected)
                        throw IOException(new StringErrorDetail(L"Blip size changed while written"));
                    continue;
                }
            }
            records[i]->write(out, in, true);
        }
        out.close();
    }
    const uint64_t bytes = temp.size();
    if (bytes > 0xFFFFFFFFu)
        throw IOException(new StringErrorDetail(L"Drawing group too large"));
    const unsigned int written = static_cast<unsigned int>(bytes);
    // For example, a header length of 8000 and a delta of 500 require exactly 7500 written bytes.
    if (!sizeChangedBy(asRead, now, written, reduction)) {
        if (static_cast<int64_t>(m_header.length) - m_sizeDelta != written)
            throw IOException(new StringErrorDetail(L"Drawing group size does not add up"));
    }
    // The header keeps at most maxDataLength; the full count goes to the write call.
    m_header.length = static_cast<uint16_t>(std::min<unsigned int>(written, maxDataLength));
    TempFileInputStream in(temp);
    write(stream, in, written, false);
}

bool BIFFRecord::updateSpgrContainerLength(_SPGRCONTAINER* group, const Record* opt, int amount)
{
    std::vector<_SPGRCONTAINER*> path;
    const uint32_t offset = opt->bitOffset();
    if (!findGroup(group, [offset](const _SPGRCONTAINER* g) {
            return std::find(g->optOffsets.begin(), g->optOffsets.end(), offset) != g->optOffsets.end();
        }, path))
        return false;
    // Every group from the root to the one holding the OPT changes. The caller passes -change, so
    // a table grown by 12 lengthens each of them by 12.
    for (_SPGRCONTAINER* g : path)
        g->length = static_cast<uint32_t>(static_cast<int64_t>(g->length) - amount);
    return true;
}

bool BIFFRecord::updateSpgrContainerOptOffset(_SPGRCONTAINER* group, const Record* record, const StreamPair& stream)
{
    std::vector<_SPGRCONTAINER*> path;
    const uint32_t offset = record->bitOffset();
    if (!findGroup(group, [offset](const _SPGRCONTAINER* g) { return g->offset == offset; }, path))
        return false;
    // Records the offset of the last four bytes of the group header just written, which is its
    // length field.
    path.back()->writeOffset = stream.tellWrite() - 4;
    return true;
}

void BIFFRecord::updateProperties(std::vector<DGCONTAINER*>& containers)
{
    int grown = 0;
    for (const auto& shape : m_vProperties) {
        if (!shape->modified())
            continue;
        const Record* opt = shape->getRecord();
        // update returns the bytes the table grew by, negative when it shrank.
        const int change = shape->update(m_vDrawingRecords.records());
        if (change == 0)
            continue;
        grown += change;
        // Charged to the BIFF record holding the OPT, found as in roomToGrow.
        auto segment = m_segmentDeltas.upper_bound(opt->bitOffset());
        if (segment == m_segmentDeltas.begin())
            throw IOException(new StringErrorDetail(L"Property table outside its drawing"));
        (--segment)->second += change;
        bool found = false;
        for (DGCONTAINER* container : containers) {
            // An OPT directly in the container changes only the container's length. One inside
            // groups changes every group on its path as well.
            if (std::find(container->optOffsets.begin(), container->optOffsets.end(), opt->bitOffset())
                != container->optOffsets.end()) {
                found = true;
            } else {
                for (_SPGRCONTAINER* group : container->groups)
                    if ((found = updateSpgrContainerLength(group, opt, -change)))
                        break;
            }
            if (found) {
                container->length = static_cast<uint32_t>(static_cast<int64_t>(container->length) + change);
                break;
            }
        }
        if (!found)
            throw IOException(new StringErrorDetail(L"Property table outside the drawing model"));
    }
    // Negative when the drawing grew, matching the sign sizeChangedBy uses.
    m_sizeDelta = -grown;
}

void BIFFRecord::writeMSODrawing(const StreamPair& stream, std::vector<DGCONTAINER*>& containers)
{
    if (m_vDrawingRecords.records().empty() || m_bAsRead) {
        write(stream);
        return;
    }
    // Properties are updated first so every segment's new length is known before any header is
    // written.
    updateProperties(containers);
    for (const auto& segment : m_segmentDeltas) {
        const int64_t length = static_cast<int64_t>(m_segmentLengths.at(segment.first)) + segment.second;
        if (length < 0 || length > maxDataLength)
            throw IOException(new StringErrorDetail(L"Drawing record too long"));
    }
    const RecordVector& records = m_vDrawingRecords.records();
    putHeader(stream, m_header.id,
              static_cast<unsigned int>(m_segmentLengths.begin()->second + m_segmentDeltas.begin()->second));
    // Records stream through the pair directly, so they interleave with putHeader and the
    // interlude writes on the same stream.
    PairOutputStream out(stream);
    InputStream& in = *getInputStream();
    size_t next = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record* record = records[i];
        record->write(out, in, true);
        // The drawing container's length field position is kept in the model, along with each
        // group's in the next branch.
        if (record->type() == msofbtDgContainer && record->container()) {
            for (DGCONTAINER* container : containers)
                if (container->offset == record->bitOffset())
                    container->writeOffset = stream.tellWrite() - 4;
        } else if (record->type() == msofbtSpgrContainer && record->container()) {
            bool done = false;
            for (DGCONTAINER* container : containers) {
                for (_SPGRCONTAINER* group : container->groups)
                    if ((done = updateSpgrContainerOptOffset(group, record, stream)))
                        break;
                if (done)
                    break;
            }
        }
        // Interludes were recorded in reading order, so those after record i are emitted in that
        // order.
        while (next < m_vInterludes.size() && m_vInterludes[next].afterRecord == i)
            writeInterlude(stream, m_vInterludes[next++]);
    }
}

void BIFFRecord::writeInterlude(const StreamPair& stream, const Interlude& interlude) const
{
    if (interlude.object)
        interlude.object->write(stream);
    if (interlude.text) {
        // The text object and its CONTINUE records are written back exactly as read.
        putHeader(stream, interlude.text->header.id, interlude.text->header.length);
        if (!interlude.text->data.empty())
            stream.write(interlude.text->data.data(), static_cast<unsigned int>(interlude.text->data.size()));
        for (const auto& c : interlude.continues)
            c->write(stream);
    }
    if (interlude.followed) {
        // The following record's header carries its length as read plus the segment's delta. For
        // example, 3000 and +18 give 3018; its data comes from the records written next.
        const uint32_t data = interlude.nextOffset + headerSize;
        putHeader(stream, interlude.next.id,
                  static_cast<unsigned int>(m_segmentLengths.at(data) + m_segmentDeltas.at(data)));
    }
}

void BIFFRecord::writeAsRead(const StreamPair& stream) const
{
    // The bytes the drawing spans, with its flattened OBJ records cut.
    unsigned int cursor = m_headerOffset;
    const unsigned int end = m_headerOffset + size();
    // Assumes the interludes are in stream order. The bytes between flattened OBJ records are
    // copied unchanged, and each flattened OBJ is written through its own write.
    for (const Interlude& interlude : m_vInterludes) {
        if (!interlude.object || !interlude.object->flattened())
            continue;
        const unsigned int at = interlude.object->headerOffset();
        stream.copy(cursor, at - cursor);
        interlude.object->write(stream);
        cursor = at + interlude.object->size();
    }
    stream.copy(cursor, end - cursor);
}

void BIFFRecord::flattenEO(OLEStorage& storage, std::vector<std::wstring>& names)
{
    // A drawing passes flattening on to the OBJ records it absorbed.
    if (m_header.id != OBJ) {
        for (const Interlude& interlude : m_vInterludes)
            if (interlude.object)
                interlude.object->flattenEO(storage, names);
        return;
    }
    const ObjLayout layout = objLayout();
    if (!cuttable(layout))
        return;
    // The storage identifier is the last four bytes of the formula subrecord, and names the
    // storage as MBD plus eight uppercase hex digits. For example, 0x12A gives MBD0000012A, which
    // fits narrow with its NUL.
    const uint32_t id = le32(layout.formulaBytes() + layout.formulaLength());
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "MBD%08X", id);
    const std::wstring name(narrow, narrow + std::strlen(narrow));
    if (!storage.subStorage(name))
        return;
    // The cut is at the formula's data, just past its subrecord header; the name is listed only
    // when the cut succeeds.
    if (cutToPicture(layout.formulaAt + 4))
        names.push_back(name);
}

bool BIFFRecord::cuttable(const ObjLayout& layout) const
{
    // Cut where the picture formula begins, so no other subrecord is cut through.
    if (!layout.common || !layout.formula || layout.icon || layout.formulaSize < 4
        || m_header.length <= layout.formulaAt + 4)
        return false;
    const char* formula = reinterpret_cast<const char*>(layout.formulaBytes());
    // Formulas naming a Package or Petta.Document object are not cut.
    return !isPackage(formula, layout.formulaLength()) && !pettaDoc(formula, layout.formulaLength());
}

bool BIFFRecord::flattenable() const
{
    // A joined or already flattened OBJ is not flattened again.
    return m_header.id == OBJ && !joined() && !m_bFlattened && cuttable(objLayout());
}

bool BIFFRecord::isPackage(const char* bytes, unsigned long count)
{
    // Matches anywhere in the formula bytes, not only at their start.
    return contains(reinterpret_cast<const unsigned char*>(bytes), count, "Package");
}

bool BIFFRecord::pettaDoc(const char* bytes, unsigned long count)
{
    // The same anywhere-in-the-bytes match as isPackage.
    return contains(reinterpret_cast<const unsigned char*>(bytes), count, "Petta.Document");
}

} // namespace svtrengine
