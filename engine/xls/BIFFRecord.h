// One record of an Excel 97-2003 (BIFF8) "Workbook" stream: a 4-byte header {record number,
// data length} and at most 8224 bytes of data. A record remembers where its data lies and
// reads it only when needed; while it is constructed it reports the records that shape the
// workbook (BOF, FILEPASS, DEFCOLWIDTH, DEFAULTROWHEIGHT) to the workbook. An Office drawing
// record of exactly 8224 bytes goes on in the records that follow it; those are joined into a
// temporary file. A record writes itself copied unchanged, cut (a flattened OBJ record), as a
// run of records of at most 8224 bytes, or with the stream positions it stores shifted.
//
// Records keep no data in memory: plain records are copied from stream to stream. The workbook
// keeps as records only those it may change (see WorkBook.h).
//
// Drawing records carry Office drawing content. The drawing group (MSODRAWINGGROUP) holds the
// blip store; a sheet drawing is a run of MSODRAWING records interleaved with the OBJ records
// of its shapes and the text objects (TXO and their CONTINUE records) of its text boxes. The
// first MSODRAWING record of a sheet absorbs everything of its drawing, so that the workbook
// sees one record per drawing, reads its shapes, and writes it back with changed property
// tables, the container lengths that enclose them and the BIFF lengths that hold them.
#pragma once

#include "drawing/DrawingTypes.h"
#include "drawing/RecordList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace svtrengine {

class Blip;
class BIFFColumn;
class BIFFRow;
class ClientAnchorState;
class FileBlipStoreEntry;
class StreamPair;
class FileInputStream;
class InputStream;
class IWorkBookBuilder;
class IWorkSheet;
class OLEStorage;
class OutputStream;
class Properties;
class TempFile;
struct DGCONTAINER;
struct _SPGRCONTAINER;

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
        EXTSST = 0x00FF,
        DEFAULTROWHEIGHT = 0x0225,
        BOF = 0x0809,
        TXO = 0x01B6,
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
    // A BOUNDSHEET, INDEX or EXTSST record long enough to hold the stream positions it stores.
    bool adjustableOffsets() const;
    static bool adjustableOffsets(uint16_t number, uint16_t length);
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
    // For a drawing: the change of its own data plus that of every OBJ record it absorbed.
    int sizeChangedBy() const;
    bool optimized() const;

    // Reads and returns the stream position stored by a BOUNDSHEET (at data offset 0), an
    // INDEX record (its first position, at data offset 12) or an EXTSST record (its first
    // bucket's, at data offset 2). 0 for any other record.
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
    // Rewrites the stored positions delta bytes earlier (negative: later), in the output where
    // the record's header was written (at). A position 0 in an INDEX record names no record
    // (a sheet without DEFCOLWIDTH position) and stays 0.
    void write(const StreamPair& stream, int delta, unsigned int at);

    // Cuts an OBJ record longer than length bytes to length bytes whose last 4 become an empty
    // end subrecord (its picture formula goes) and notes the bytes it shrank by. False, and
    // nothing done, for any other record.
    bool cutToPicture(unsigned int length = flattenedObjLength);
    bool flattened() const { return m_bFlattened; }
    // An OBJ record that flattenEO may cut: the picture formula of an embedded object, shown
    // as its picture, neither a packager nor a "Petta.Document" object. Whether the object's
    // storage exists is asked when flattening.
    bool flattenable() const;

    // True for an EOF record that ends the workbook: nothing, or a zero record number,
    // follows it. Never throws for lack of data.
    bool endOfFile(const StreamPair& stream) const;
    // The same test for an EOF record whose data ends at position.
    static bool endsWorkbook(const StreamPair& stream, uint64_t position);

    // ---- drawing records: reading ------------------------------------------------------
    // A text object absorbed by a sheet drawing: the TXO record read whole (a few bytes).
    struct TEXTOBJRECORD {
        BIFFHEADER header;
        std::vector<unsigned char> data;
        // cchText at data offset 10 and cbRuns at 12; 0 for a record too short to hold them.
        unsigned int cchText() const;
        unsigned int cbRuns() const;
    };

    // Reads the Office drawing records of a drawing record (called by the constructor).
    void createRecords();
    // An OBJ record whose picture formula names an embedded PDF document.
    bool IsEmbeddedPDF() const;
    // Appends the blip store entries of the drawing group, each with its blip when it is valid
    // and its record holds one; the caller owns the entries and their blips.
    void createFBSE(std::vector<FileBlipStoreEntry*>& entries) const;
    // Reads an entry's 36 bytes at the current position of the record's input.
    void read(FileBlipStoreEntry* entry) const;
    // Reads the blip at offset of the record's data through an input of its own.
    void read(Blip* blip, unsigned int offset) const;
    // One Properties per shape property table, each with its Excel anchor. state is the
    // workbook's last client anchor (may be null).
    void createProperties(MSOPOINT& size, const std::vector<BIFFRow*>& rows, const std::vector<BIFFColumn*>& columns,
                          ClientAnchorState* state = nullptr);
    std::vector<Properties*> getProperties() const;
    // Adds the drawing's containers and groups to the model (a tree of any depth); a drawing
    // continued from an earlier record goes on in that record's open groups.
    void createPropUpdates(std::vector<DGCONTAINER*>& containers);
    // The blips shown by the shapes of embedded PDF objects.
    void createBlipIndicesToIgnore(std::set<int>& blips) const;
    // The blips that must stay as read whatever is flattened: those shown by the shapes of a
    // drawing written back as read, and every blip of a drawing group that cannot be rebuilt.
    void createBlipIndicesToKeep(std::set<int>& blips) const;
    // A drawing that cannot be rewritten (see writeMSODrawing) and is copied as read.
    bool writtenAsRead() const { return m_bAsRead; }
    const RecordVector& drawingRecords() const { return m_vDrawingRecords.records(); }
    // The OBJ records the drawing absorbed, in stream order.
    std::vector<BIFFRecord*> objects() const;
    size_t textObjectCount() const;
    // (header offset, record number, bytes in the stream) of this record and of every BIFF
    // record it absorbed, in stream order; a run joined in mid-drawing counts as one.
    struct Span {
        unsigned int offset;
        unsigned int number;
        unsigned int size;
        bool operator==(const Span& o) const { return offset == o.offset && number == o.number && size == o.size; }
    };
    std::vector<Span> spans() const;

    // ---- drawing records: writing -------------------------------------------------------
    // Writes the drawing group: unchanged when no blip was re-encoded, else rebuilt.
    void write(const StreamPair& stream, std::vector<FileBlipStoreEntry*>& entries);
    // Notes by how much the drawing group changed; true when the joined data decided it.
    bool sizeChangedBy(unsigned int asRead, unsigned int now, unsigned int written, unsigned int reduction);
    // Writes the changed property tables into their records and spreads the change into the
    // BIFF lengths, the groups and the drawing container that hold them.
    void updateProperties(std::vector<DGCONTAINER*>& containers);
    // Grows every group on the path to the group holding the OPT record by -amount; false
    // when no group of the tree holds it.
    static bool updateSpgrContainerLength(_SPGRCONTAINER* group, const Record* opt, int amount);
    // Notes where the length of the group whose body lies at record's offset is written.
    static bool updateSpgrContainerOptOffset(_SPGRCONTAINER* group, const Record* record, const StreamPair& stream);
    // Writes a sheet drawing with its absorbed records back in their places.
    void writeMSODrawing(const StreamPair& stream, std::vector<DGCONTAINER*>& containers);
    // Cuts the OBJ records of embedded objects that may become pictures and lists the names
    // of their storages.
    void flattenEO(OLEStorage& storage, std::vector<std::wstring>& names);
    static bool isPackage(const char* bytes, unsigned long count);
    static bool pettaDoc(const char* bytes, unsigned long count);

    // Frees the joined data and the inputs.
    void cleanUp();

private:
    // What a sheet drawing absorbed behind one of its drawing records: an OBJ record or a text
    // object with its CONTINUE records, then the header of the record that goes on with the
    // drawing (when the drawing goes on).
    struct Interlude {
        size_t afterRecord = 0;
        std::unique_ptr<BIFFRecord> object;
        std::unique_ptr<TEXTOBJRECORD> text;
        unsigned int textOffset = 0;
        std::vector<std::unique_ptr<BIFFRecord>> continues;
        bool followed = false;
        BIFFHEADER next;
        unsigned int nextOffset = 0; // header offset of that record
    };
    struct ObjLayout;

    void readDrawing(InputStream& in);
    void scanAsRead(InputStream& in, uint64_t size);
    // At the end of a BIFF record of the drawing: absorbs the OBJ record or text object that
    // follows the record at index current, then either enters the next record of the drawing
    // (position and segmentEnd move to its data) or ends the drawing (ends).
    void absorbAt(uint64_t& position, uint64_t& segmentEnd, int64_t remaining, size_t current, bool fresh,
                  const Record*& fsp, bool& ends);
    // Absorbs the text object whose record starts at the stream position offset, with the
    // CONTINUE records of its text and formatting runs. Returns the position after them.
    unsigned int readTextObject(unsigned int offset, Interlude& interlude);
    void joinContinuation(unsigned int offset);
    bool roomToGrow() const;
    ObjLayout objLayout() const;
    // The layout is one flattenEO may cut (see flattenable).
    bool cuttable(const ObjLayout& layout) const;
    void writeAsRead(const StreamPair& stream) const;
    void writeInterlude(const StreamPair& stream, const Interlude& interlude) const;
    static void joinRun(const StreamPair& stream, BIFFHEADER first, OutputStream& out,
                        std::vector<BIFFHEADER>& headers, unsigned int& size);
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
    // Drawing content.
    bool m_bContinued = false;
    bool m_bAsRead = false;
    RecordList m_vDrawingRecords;
    std::vector<Interlude> m_vInterludes;
    // Where the data of each BIFF record of a sheet drawing begins, with its length as read
    // and the change of that length.
    std::map<uint32_t, int> m_segmentDeltas;
    std::map<uint32_t, unsigned int> m_segmentLengths;
    // A run of 8224-byte records joined in mid-drawing, kept only to be copied as read.
    std::unique_ptr<TempFile> m_pJoinedContinuation;
    std::vector<BIFFHEADER> m_vContinuationHeaders;
    unsigned int m_continuationSize = 0;
    // Drawing records read leniently from joined data, for the shapes of a drawing copied as
    // read, and the input they are read through.
    RecordList m_vAsReadRecords;
    std::unique_ptr<InputStream> m_pAsReadInput;
    std::set<const Record*> m_pdfShapes;
    std::vector<std::unique_ptr<Properties>> m_vProperties;
    IWorkBookBuilder* m_pBuilder = nullptr;
    IWorkSheet* m_pSheet = nullptr;
};

} // namespace svtrengine
