/*
 * Reads a BIFF record header from the workbook stream and checks that its data fits in the stream.
 * A drawing record of exactly 8224 bytes is first joined with the records that continue it into a
 * temporary file, then has its drawing content read, and the record reports itself to the workbook
 * builder. Afterwards tell, seek and read go to the joined file when there is one, else to the
 * workbook stream. The record writes itself back as copied, cut, re-split or position-shifted
 * data, and reports its input footprint and how much it shrank. cleanUp releases what construction
 * built, both on a failed construction and in the destructor.
 */
#include "xls/BIFFRecord.h"

#include "drawing/Properties.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "storage/StreamPair.h"
#include "xls/IWorkBookBuilder.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace svtrengine {

namespace {

// Thrown when a header, its data or a joined run reaches past the end of the stream.
[[noreturn]] void pastTheEnd()
{
    throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
}

// Little-endian, low byte first: 0x0809 is stored as 09 08.
void put16(unsigned char* p, unsigned int value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isDrawingRecord(uint16_t id)
{
    return id == BIFFRecord::MSODRAWINGGROUP || id == BIFFRecord::MSODRAWING;
}

// Reads exactly n bytes of a byte stream; one that ends first throws IOException.
void readFully(InputStream& in, unsigned char* buffer, unsigned long n)
{
    // read returns the count it got, so any shortfall means the source ended before n bytes.
    if (in.read(buffer, n) != n)
        throw IOException(new StringErrorDetail(L"Joined record data ended early"));
}

} // namespace

BIFFRecord::BIFFRecord(const StreamPair& stream, unsigned int offset, IWorkBookBuilder* builder)
    : m_headerOffset(offset), m_pStream(&stream), m_pBuilder(builder)
{
    assert(builder && "a record reports to a workbook");
    m_pSheet = m_pBuilder->currentSheet();
    // A constructor that throws never runs the destructor, so the catch frees any temporary file
    // and inputs itself before rethrowing.
    try {
        stream.seek(offset, 0);
        unsigned char bytes[headerSize];
        stream.readExactly(bytes, headerSize);
        m_header.id = le16(bytes);
        m_header.length = le16(bytes + 2);
        // Kept apart from m_header.length, which cutToPicture lowers, so size() still reports what
        // the record occupies in the input.
        m_readLength = m_header.length;
        // Returning here leaves m_dataOffset at 0, which is why write() locates FILEPASS data from
        // the header offset.
        if (m_header.id == FILEPASS) {
            // Encrypted: nothing after this header can be read as records.
            m_pBuilder->setPasswordProtected();
            return;
        }
        // Summed in 64 bits so an offset near the 32-bit limit cannot wrap. With offset 100,
        // length 20 and a 120-byte stream, 124 > 120 throws.
        if (static_cast<uint64_t>(offset) + headerSize + m_header.length > stream.size())
            pastTheEnd();
        // Only a full-length drawing record can go on in later records. A joined record keeps
        // m_dataOffset 0 and is read through the temporary file.
        if (isDrawingRecord(m_header.id) && m_header.length == maxDataLength)
            join();
        else
            m_dataOffset = offset + headerSize;
        if (isDrawingRecord(m_header.id))
            createRecords();
        reportToWorkbook();
    } catch (...) {
        cleanUp();
        throw;
    }
}

BIFFRecord::~BIFFRecord()
{
    cleanUp();
}

void BIFFRecord::join()
{
    m_pJoined.reset(new TempFile(true));
    {
        TempFileOutputStream out(m_pJoined.get());
        // joinRun reads from the stream's current position, so the stream must be placed at this
        // record's data first.
        m_pStream->seek(m_headerOffset + headerSize, 0);
        build(out);
        // The output is closed inside its own scope before the file is reopened by name for
        // reading.
        out.close();
    }
    m_pJoinedInput.reset(new FileInputStream(m_pJoined->name()));
}

void BIFFRecord::build(OutputStream& out)
{
    joinRun(*m_pStream, m_header, out, m_vJoinedHeaders, m_joinedSize);
}

void BIFFRecord::joinRun(const StreamPair& stream, BIFFHEADER first, OutputStream& out,
                         std::vector<BIFFHEADER>& headers, unsigned int& size)
{
    // Clearing first means a repeated build replaces the earlier run instead of appending to it.
    headers.clear();
    size = 0;
    StreamPairInputStream in(stream);
    if (copyBytes(in, out, maxDataLength) != maxDataLength)
        pastTheEnd();
    headers.push_back(first);
    size = maxDataLength;
    BIFFHEADER last = first;
    // The loop runs only while the last record taken was full. With lengths 8224, 8224 and 100,
    // three headers are kept and size becomes 16548.
    while (last.length == maxDataLength) {
        // Remembered so a header that does not continue the run can be put back for the next
        // reader.
        const unsigned int at = stream.tell();
        unsigned char bytes[headerSize];
        // A partial header means the stream ends here. The run stops without error and the
        // position is restored.
        if (stream.read(bytes, headerSize) != headerSize) {
            stream.seek(at, 0);
            break;
        }
        BIFFHEADER next;
        next.id = le16(bytes);
        next.length = le16(bytes + 2);
        // Only a CONTINUE record, or one of the run's own number, goes on with its data:
        // any other record is the next record of the stream and stays where it lies.
        if (next.id != CONTINUE && next.id != first.id) {
            stream.seek(at, 0);
            break;
        }
        if (copyBytes(in, out, next.length) != next.length)
            pastTheEnd();
        headers.push_back(next);
        size += next.length;
        last = next;
    }
    out.flush();
}

void BIFFRecord::reportToWorkbook()
{
    unsigned char bytes[4];
    switch (m_header.id) {
    case DEFCOLWIDTH:
        // Before the first sheet's BOF there is no sheet to set: the record is kept as read.
        if (m_header.length >= 2 && m_pSheet) {
            seek(m_dataOffset, 0);
            m_pStream->readExactly(bytes, 2);
            m_pSheet->defaultColWidth(le16(bytes));
        }
        break;
    case DEFAULTROWHEIGHT:
        if (m_header.length >= 4 && m_pSheet) {
            seek(m_dataOffset, 0);
            m_pStream->readExactly(bytes, 4);
            // The default height is the second 16-bit field. The first two bytes are read but not
            // used.
            m_pSheet->defaultRowHeight(le16(bytes + 2));
        }
        break;
    case BOF:
        // The BOF record belongs to the sheet that was current before it.
        m_pBuilder->handleBOF();
        break;
    default:
        break;
    }
}

bool BIFFRecord::adjustableOffsets() const
{
    // A joined record has data offset 0, so its stored positions could not be found in the stream.
    return !joined() && adjustableOffsets(m_header.id, m_header.length);
}

bool BIFFRecord::adjustableOffsets(uint16_t number, uint16_t length)
{
    // Each minimum is the field offset plus one value: BOUNDSHEET 0 + 4, INDEX 12 + 4, EXTSST 2 +
    // one 8-byte bucket.
    return (number == BOUNDSHEET && length >= 4) || (number == INDEX && length >= 16)
        || (number == EXTSST && length >= 2 + 8);
}

InputStream* BIFFRecord::getInputStream() const
{
    // The joined data takes precedence. Otherwise a workbook-stream input is made on first use and
    // then reused.
    if (m_pJoinedInput)
        return m_pJoinedInput.get();
    if (!m_pInput)
        m_pInput.reset(new StreamPairInputStream(*m_pStream));
    return m_pInput.get();
}

unsigned int BIFFRecord::tell() const
{
    if (m_pJoinedInput)
        return static_cast<unsigned int>(m_pJoinedInput->tell());
    return m_pStream->tell();
}

void BIFFRecord::seek(unsigned int offset, unsigned int origin) const
{
    if (m_pJoinedInput) {
        // The joined input seeks with int, so a larger offset throws instead of turning negative.
        if (offset > static_cast<unsigned int>(std::numeric_limits<int>::max()))
            throw IOException(new HRESULTErrorDetail(1, L"setting seek pointer"));
        m_pJoinedInput->seek(static_cast<int>(offset), static_cast<int>(origin));
        return;
    }
    m_pStream->seek(offset, origin);
}

unsigned int BIFFRecord::read(void* buffer, unsigned int n) const
{
    if (m_pJoinedInput)
        return static_cast<unsigned int>(m_pJoinedInput->read(static_cast<unsigned char*>(buffer), n));
    return m_pStream->read(buffer, n);
}

unsigned int BIFFRecord::clrRequired(unsigned int n)
{
    // Ceiling division by 8224: 8225 gives 1 + 1 = 2, and 0 gives 0.
    return n / maxDataLength + (n % maxDataLength != 0 ? 1 : 0);
}

unsigned int BIFFRecord::size() const
{
    // Each joined header counts 4 bytes: 8224, 8224 and 100 give 3 × 4 + 16548 = 16560.
    if (joined())
        return static_cast<unsigned int>(m_vJoinedHeaders.size()) * headerSize + m_joinedSize;
    unsigned int bytes = m_readLength + headerSize;
    for (const Interlude& interlude : m_vInterludes) {
        // An absorbed OBJ reports its own footprint. A text object counts its header and data plus
        // its CONTINUE records, and a following record counts its header and length.
        if (interlude.object)
            bytes += interlude.object->size();
        if (interlude.text) {
            bytes += headerSize + interlude.text->header.length;
            for (const auto& c : interlude.continues)
                bytes += c->size();
        }
        if (interlude.followed)
            bytes += headerSize + interlude.next.length;
    }
    // The run joined in mid-drawing beyond its first record (counted above as a header).
    for (size_t i = 1; i < m_vContinuationHeaders.size(); ++i)
        bytes += headerSize + m_vContinuationHeaders[i].length;
    return bytes;
}

int BIFFRecord::sizeChangedBy() const
{
    // m_sizeDelta holds this record's own shrinkage, for example from cutToPicture.
    int delta = m_sizeDelta;
    for (const Interlude& interlude : m_vInterludes)
        if (interlude.object)
            delta += interlude.object->sizeChangedBy();
    return delta;
}

bool BIFFRecord::optimized() const
{
    if (m_sizeDelta != 0)
        return true;
    for (const Interlude& interlude : m_vInterludes)
        if (interlude.object && interlude.object->optimized())
            return true;
    return false;
}

unsigned int BIFFRecord::storedPositionOffset() const
{
    // Where the first stored position lies: INDEX at data offset 12, EXTSST at 2, BOUNDSHEET at 0.
    switch (m_header.id) {
    case INDEX:
        return m_dataOffset + 12;
    case EXTSST:
        return m_dataOffset + 2;
    default:
        return m_dataOffset;
    }
}

unsigned int BIFFRecord::offset()
{
    // Gives 0 for a joined record and for any record without positions. The value read is also
    // kept in m_storedPosition.
    if (!adjustableOffsets())
        return 0;
    unsigned char bytes[4];
    m_pStream->seek(storedPositionOffset(), 0);
    m_pStream->readExactly(bytes, 4);
    m_storedPosition = le32(bytes);
    return m_storedPosition;
}

void BIFFRecord::writeHeader(const StreamPair& stream, uint16_t id, uint16_t length)
{
    unsigned char bytes[headerSize];
    put16(bytes, id);
    put16(bytes + 2, length);
    stream.write(bytes, headerSize);
}

void BIFFRecord::write(const StreamPair& stream) const
{
    // Checked before the joined case: an unjoined drawing that absorbed records is written with
    // them by writeAsRead.
    if (!joined() && (!m_vInterludes.empty() || m_pJoinedContinuation)) {
        // A drawing with what it absorbed, unchanged.
        writeAsRead(stream);
        return;
    }
    if (joined()) {
        // Unchanged: the run as it was read, each record under its own header.
        std::vector<unsigned char> buffer(maxDataLength);
        // Earlier reads may have moved the joined input, so it is rewound to replay the run from
        // its first byte.
        m_pJoinedInput->seek(0, 0);
        for (const BIFFHEADER& header : m_vJoinedHeaders) {
            writeHeader(stream, header.id, header.length);
            unsigned int left = header.length;
            // A continuing header may give a length above 8224, so its data is copied in
            // buffer-sized chunks under that single header.
            while (left != 0) {
                const unsigned int chunk = std::min(left, maxDataLength);
                readFully(*m_pJoinedInput, buffer.data(), chunk);
                stream.write(buffer.data(), chunk);
                left -= chunk;
            }
        }
        return;
    }
    writeHeader(stream, m_header.id, m_header.length);
    if (m_bFlattened) {
        // What is kept, ending in an empty end subrecord.
        std::vector<unsigned char> data(m_header.length);
        stream.seek(m_dataOffset, 0);
        stream.readExactly(data.data(), m_header.length);
        // The data already holds only the first m_header.length bytes, and cutToPicture guaranteed
        // at least 4. Zeroing the last four gives an end subrecord of type 0 and length 0.
        std::fill(data.end() - 4, data.end(), 0);
        stream.write(data.data(), m_header.length);
        return;
    }
    // FILEPASS keeps data offset 0; its data lies right after its header all the same.
    const unsigned int from = m_header.id == FILEPASS ? m_headerOffset + headerSize : m_dataOffset;
    stream.copy(from, m_header.length);
}

void BIFFRecord::write(const StreamPair& stream, InputStream& in, unsigned long n, bool continues) const
{
    // The buffer never exceeds one record's data. An n of 0 writes no record at all.
    std::vector<unsigned char> piece(std::min<unsigned long>(n, maxDataLength));
    // For n = 10000 without continues: a header with the record's number and 8224 bytes, then
    // CONTINUE with 1776.
    uint16_t number = continues ? static_cast<uint16_t>(CONTINUE) : m_header.id;
    while (n != 0) {
        const unsigned int chunk = static_cast<unsigned int>(std::min<unsigned long>(n, maxDataLength));
        readFully(in, piece.data(), chunk);
        writeHeader(stream, number, static_cast<uint16_t>(chunk));
        stream.write(piece.data(), chunk);
        n -= chunk;
        number = CONTINUE;
    }
}

void BIFFRecord::write(const StreamPair& stream, int delta, unsigned int at)
{
    if (!adjustableOffsets())
        return;
    // BOUNDSHEET: its one position; INDEX: 4-byte words from data offset 12 on; EXTSST: the
    // first 4 bytes of each 8-byte bucket from data offset 2 on.
    const unsigned int first = storedPositionOffset() - m_dataOffset;
    const unsigned int stride = m_header.id == EXTSST ? 8u : 4u;
    // An INDEX of length 28 holds (28 − 12) / 4 = 4 positions, and an EXTSST of length 18 holds
    // (18 − 2) / 8 = 2 buckets.
    const unsigned int words = m_header.id == BOUNDSHEET ? 1u : (m_header.length - first) / stride;
    // Rejected before any write, so the output positions computed below stay within unsigned int.
    if (static_cast<uint64_t>(at) + headerSize + m_header.length > std::numeric_limits<unsigned int>::max())
        throw IOException(new StringErrorDetail(L"Record of stored positions moved outside the stream"));
    unsigned char bytes[4];
    for (unsigned int i = 0; i < words; ++i) {
        // Each value is read where the record lies in the input and written at the matching place
        // under the header written at at.
        stream.seek(m_dataOffset + first + stride * i, 0);
        stream.readExactly(bytes, 4);
        const uint32_t stored = le32(bytes);
        if (stored == 0 && m_header.id == INDEX)
            continue;
        // Unsigned arithmetic lets a negative delta move a position later: 5000 with delta 100
        // becomes 4900, and with −100 becomes 5100.
        put32(bytes, stored - static_cast<uint32_t>(delta));
        stream.write(bytes, 4, at + headerSize + first + stride * i);
    }
}

bool BIFFRecord::cutToPicture(unsigned int length)
{
    // A length below 4 leaves no room for the end subrecord, and cutting must shorten the record.
    // A joined or already flattened record is left alone.
    if (m_header.id != OBJ || joined() || m_bFlattened || length < 4 || m_header.length <= length)
        return false;
    // Cutting a 60-byte OBJ to 38 bytes records 22 bytes saved.
    m_sizeDelta = m_header.length - static_cast<int>(length);
    m_header.length = static_cast<uint16_t>(length);
    m_bFlattened = true;
    return true;
}

bool BIFFRecord::endOfFile(const StreamPair& stream) const
{
    if (m_header.id != EOFRECORD)
        return false;
    return endsWorkbook(stream, static_cast<uint64_t>(m_dataOffset) + m_header.length);
}

bool BIFFRecord::endsWorkbook(const StreamPair& stream, uint64_t position)
{
    try {
        // Whatever follows the EOF record's own data: the next substream, or the end.
        if (position >= stream.size())
            return true;
        stream.seek(static_cast<unsigned int>(position), 0);
        // Zero-filled so that a one-byte read still yields a defined record number.
        unsigned char bytes[2] = {0, 0};
        const unsigned int got = stream.read(bytes, 2);
        return got == 0 || le16(bytes) == 0;
    } catch (const Exception&) {
        return true;
    }
}

// Every step only empties or resets, so running it again after a failed construction or a previous
// cleanUp does nothing more.
void BIFFRecord::cleanUp()
{
    // Shapes first: they point at the drawing records.
    m_vProperties.clear();
    m_pdfShapes.clear();
    m_vInterludes.clear();
    m_vDrawingRecords.clear();
    m_vAsReadRecords.clear();
    m_pAsReadInput.reset();
    m_pJoinedContinuation.reset();
    m_vContinuationHeaders.clear();
    m_continuationSize = 0;
    m_segmentDeltas.clear();
    m_segmentLengths.clear();
    // The input over the joined temporary file is released before the temporary file itself.
    m_pJoinedInput.reset();
    m_pInput.reset();
    m_pJoined.reset();
    m_vJoinedHeaders.clear();
    m_joinedSize = 0;
}

} // namespace svtrengine
