// One record of an Excel 97-2003 (BIFF8) "Workbook" stream: a 4-byte header {record number,
// data length} and at most 8224 bytes of data. A record remembers where its data lies and
// reads it only when needed; while it is constructed it reports the records that shape the
// workbook (BOF, FILEPASS, DEFCOLWIDTH, DEFAULTROWHEIGHT) to the workbook. An Office drawing
// record of exactly 8224 bytes goes on in the records that follow it; those are joined into a
// temporary file. A record writes itself copied unchanged, cut (a flattened OBJ record), as a
// run of records of at most 8224 bytes, or with the stream positions it stores shifted.
//
// Records keep no data in memory: plain records are copied from stream to stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

class StreamPair;
class FileInputStream;
class InputStream;
class IWorkBookBuilder;
class IWorkSheet;
class OutputStream;
class TempFile;

class BIFFRecord {
public:
    struct BIFFHEADER {
        uint16_t id = 0;
        uint16_t length = 0;
    };

    // Record numbers that records act on.
    enum : uint16_t {
        EOFRECORD = 0x000A,
        FILEPASS = 0x002F,
        CONTINUE = 0x003C,
        DEFCOLWIDTH = 0x0055,
        OBJ = 0x005D,
        COLINFO = 0x007D,
        BOUNDSHEET = 0x0085,
        MSODRAWINGGROUP = 0x00EB,
        MSODRAWING = 0x00EC,
        ROW = 0x0208,
        INDEX = 0x020B,
        DEFAULTROWHEIGHT = 0x0225,
        BOF = 0x0809,
    };
    // The most data one record carries; longer data goes on in CONTINUE records.
    static constexpr unsigned int maxDataLength = 8224;
    static constexpr unsigned int headerSize = 4;
    // What a flattened OBJ record keeps: the common object subrecord, the two 6-byte
    // subrecords after it and an empty end subrecord in place of the picture formula.
    static constexpr unsigned int flattenedObjLength = 38;

    // Reads the header at offset (from the start of the stream) and reports the record to the
    // builder (which must not be null). The record reads from and writes to the stream, which
    // must outlive it. A header or data beyond the end of the stream throws IOException.
    BIFFRecord(const StreamPair& stream, unsigned int offset, IWorkBookBuilder* builder);
    virtual ~BIFFRecord();
    BIFFRecord(const BIFFRecord&) = delete;
    BIFFRecord& operator=(const BIFFRecord&) = delete;

    // Stream offset of the data; 0 for a record joined at construction and for FILEPASS.
    unsigned int dataOffset() const { return m_dataOffset; }
    // Stream offset of the header.
    unsigned int headerOffset() const { return m_headerOffset; }
    const BIFFHEADER& header() const { return m_header; }
    // The sheet current when the record was read; null in the workbook globals.
    IWorkSheet* workSheet() const { return m_pSheet; }
    bool isRecordNumber(unsigned short number) const { return m_header.id == number; }
    // A BOUNDSHEET or INDEX record long enough to hold the stream positions it stores.
    bool adjustableOffsets() const;
    // Whether the record was joined with the records that continue it.
    bool joined() const { return m_pJoined != nullptr; }

    // Input over the record's data: the joined data when the record was joined, else the
    // workbook stream.
    InputStream* getInputStream() const;
    // Position, seek (origin 0 start, 1 current) and read in the joined data when the record
    // was joined, else in the workbook stream. read returns the bytes read.
    unsigned int tell() const;
    void seek(unsigned int offset, unsigned int origin) const;
    unsigned int read(void* buffer, unsigned int n) const;

    // Records needed for n data bytes: 0 for 0, 1 for 1 to 8224, 2 for 8225 to 16448, ...
    static unsigned int clrRequired(unsigned int n);
    // The bytes the record occupies in the input stream, headers of joined records included.
    unsigned int size() const;
    // Bytes by which the record shrank when rewritten (negative: it grew).
    int sizeChangedBy() const { return m_sizeDelta; }
    bool optimized() const { return m_sizeDelta != 0; }

    // Reads and returns the stream position stored by a BOUNDSHEET (at data offset 0) or an
    // INDEX record (its first position, at data offset 12). 0 for any other record.
    unsigned int offset();

    // Copies the 8224 data bytes at the stream's read position (the record's data), then the
    // data of the CONTINUE records (or records of this record's own number) that follow, while
    // each record is 8224 bytes long. Any other record ends the join and stays where it lies.
    void build(OutputStream& out);

    // Writes the record: unchanged, cut when flattened, or, joined, as the run it was read as.
    void write(const StreamPair& stream) const;
    // Writes n bytes of the input as a run of records of at most 8224 data bytes: the first
    // header carries the record's own number unless the run continues data already written
    // under another header; every further header carries CONTINUE.
    void write(const StreamPair& stream, InputStream& in, unsigned long n, bool continues) const;
    // Rewrites the stored positions in the output, delta bytes earlier (negative: later).
    void write(const StreamPair& stream, int delta);

    // Cuts an OBJ record longer than 38 bytes to 38 bytes ending in an empty end subrecord
    // (its picture formula goes) and notes the bytes it shrank by. False, and nothing done,
    // for any other record.
    bool cutToPicture();
    bool flattened() const { return m_bFlattened; }

    // True for an EOF record that ends the workbook: nothing, or a zero record number,
    // follows it. Never throws for lack of data.
    bool endOfFile(const StreamPair& stream) const;

    // Frees the joined data and the inputs.
    void cleanUp();

private:
    void join();
    void reportToWorkbook();
    static void writeHeader(const StreamPair& stream, uint16_t id, uint16_t length);
    unsigned int storedPositionOffset() const;

    unsigned int m_dataOffset = 0;
    unsigned int m_headerOffset = 0;
    bool m_bFlattened = false;
    BIFFHEADER m_header;
    // The data length as read: what the record occupies in the input, whatever it is cut to.
    uint16_t m_readLength = 0;
    const StreamPair* m_pStream = nullptr;
    std::unique_ptr<FileInputStream> m_pJoinedInput;
    // Input over the workbook stream, made when first asked for: most records never need it.
    mutable std::unique_ptr<InputStream> m_pInput;
    std::unique_ptr<TempFile> m_pJoined;
    // The headers of the records joined at construction, the first one included, as read:
    // the unchanged record is written back with exactly these.
    std::vector<BIFFHEADER> m_vJoinedHeaders;
    unsigned int m_joinedSize = 0;
    unsigned int m_storedPosition = 0;
    int m_sizeDelta = 0;
    IWorkBookBuilder* m_pBuilder = nullptr;
    IWorkSheet* m_pSheet = nullptr;
};

} // namespace svtrengine
