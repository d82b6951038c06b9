// A Word 97-2003 document (a compound file whose main stream is "WordDocument") and its Office
// drawing content: the drawing group of the table stream with its blip store, whose pictures
// lie in "WordDocument", and the drawing containers behind it (main document, then headers),
// read as flat lists of record headers, one Properties per shape with the scale of its
// enclosing groups and its Word anchor, each shape attached to the blip it shows.
//
// The parse of the drawing layer runs over streams the document has opened (m_pMain, m_pTable);
// the static helpers also serve the inline pictures of the "Data" stream and the Excel reader.
#pragma once

#include "doc/DOP.h"
#include "doc/FKPPAPX.h"
#include "doc/FileShapeAddress.h"
#include "doc/PieceTable.h"
#include "drawing/DrawingTypes.h"
#include "storage/CompoundFile.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class DataStream;
class FKPCHPX;
class FileBlipStoreEntry;
class MainStream;
class Progress;
class Properties;
class Record;
class Settings;
class StreamPair;
class TableStream;

class WordDocument : public CompoundFile {
public:
    // One drawing container (0xF002) of the table stream.
    struct MSOFBTDGCONTAINER {
        MSOFBTDGCONTAINER() : fcDg(0), lcbDg(0), trailingByte(0) {}
        // The records are the document's: it frees them before the container.
        ~MSOFBTDGCONTAINER() = default;
        MSOFBTDGCONTAINER(const MSOFBTDGCONTAINER&) = delete;
        MSOFBTDGCONTAINER& operator=(const MSOFBTDGCONTAINER&) = delete;

        uint32_t fcDg;                  // table-stream offset of the container's header
        uint32_t lcbDg;                 // recLen + 8
        std::vector<Record*> dgRecords; // the container's header, then every header inside it
        unsigned char trailingByte;     // the byte right behind the container
    };

    // One inch square in twips: the anchor of a shape without one, and the reference size of
    // picture optimization (the resolution applies per inch).
    static const MSOPOINT m_slideSize;

    // Opens the input and, when it is plain (not encrypted, not fast-saved, last saved by Word:
    // fibRgW[1] 0x6A62), parses it: the streams, the table the FIB names ("1Table" where it
    // names "0Table" and that is absent), the drawing layer, the shape anchors, the piece
    // table, the DOP and the character and paragraph pages. A document that is not plain is
    // kept as it is: nothing but "WordDocument" is opened. NewVersionException for a newer
    // document, IOException "Error opening stream [WordDocument]", OldVersionException below
    // nFib 0x69, Exception "Table stream not found"; after the version guard every failure
    // frees what was read before it passes.
    WordDocument(const svstring& inputFile, const svstring& outputFile);
    ~WordDocument() override;

    bool encryptedFile() const;
    bool complexFile() const;
    // Last saved by Word (fibRgW[1] 0x6A62).
    bool wordSaved() const;
    // The document was parsed (plain); false when it is kept as it is.
    bool parsed() const { return m_pTable != nullptr; }
    // Some reference into "Data" could not be carried into a rebuilt stream: "Data" is copied
    // whole and the inline pictures stay as read.
    bool dataCopiedWhole() const { return m_bDataWhole; }

    // Asks once whether embedded objects may be flattened (only when the input has an
    // "ObjectPool" and is no mail-merge main document), then re-encodes every picture of the
    // blip store and every inline picture (none when "Data" is copied whole), reporting each
    // with its size before. False as soon as the user cancels. Failures of a picture pass.
    bool optimize(Settings* settings, Progress* progress);
    // Announces the bytes of picture records that optimize will report.
    void blipInfo(Progress* progress) const;
    // Writes the output compound file beside the output path and renames it into place once
    // complete, so that the output path holds the whole file or what it held before. A kept
    // (unparsed) document is copied stream by stream. "WordDocument" is re-laid from its first
    // blip only when its tail is exactly the valid entries' BLIP records in entry order; else
    // it is copied and the changed BLIPs appended. "\005DocumentSummaryInformation" goes over
    // unchanged. Any failure but a sharing violation frees the document before it passes.
    void write();
    // Objects may be flattened: the user agreed in optimize.
    bool flattenAllowed() const { return !m_bKeepObjects; }

    // Appends one Properties per property table (OPT record) of the list, read from stream
    // with the product of the scales of the groups that enclose the shape and anchored by the
    // shape addresses. A PropertySizeException passes; any other failure of a shape's table
    // drops that shape only. A malformed group container's exception passes.
    static void parseRecords(std::vector<Record*> records, std::vector<Properties*>& properties,
                             const StreamPair& stream, FileShapeAddress* addresses);
    // Numbers the nesting levels of every top-level container of the list and what it holds.
    // IOException "Container length overrun" for a child running past its container.
    static void setContainerLevel(std::vector<Record*>& records);
    // Reads the headers inside a container whose header was just read (length bytes of body
    // from the stream's position), nested containers entered, and appends them in stream
    // order; atoms' bodies are passed over. IOException "Container length overrun" for a child
    // reaching past the container; read failures pass. Records read before a failure stay in
    // the list for the caller to free.
    static void readContainerHeaders(const StreamPair& stream, uint32_t length, std::vector<Record*>& records);
    // Attaches every shape to the blip of the entry it names (entries numbered from 1, valid
    // or not).
    static void associateProperties(std::vector<FileBlipStoreEntry*> entries, std::vector<Properties*> properties);

    // Frees the streams, the drawing containers with their records, the blip store entries
    // with their blips and the shapes; may run more than once.
    void cleanUp();

private:
    friend class WordDocumentTestAccess;

    struct Unparsed {};
    // Opens the input compound file only: no stream is opened and every list is empty.
    WordDocument(const svstring& inputFile, const svstring& outputFile, Unparsed);

    void writeTo(const svstring& target);
    // The "WordDocument" stream with the BLIP records of the valid entries; the entries take
    // their new offsets.
    void writeMain(const OLEStorage& out);
    // The BLIP records of the valid entries lie back to back, in entry order, from the first
    // one's offset to the end of "WordDocument".
    bool blipsFormTail() const;
    // The chosen table stream with the drawing containers written anew and the blip store
    // entries rewritten in place.
    void writeTable(const OLEStorage& out);
    // Writes the changed shape property tables into their records; the size change of the
    // drawing containers.
    int updateProperties();
    // Flattens the embedded-object fields when allowed and copies "ObjectPool" without the
    // storages of the flattened objects.
    void writeObjects(int sizeChange);

    // The construction steps past the version checks.
    void parse();
    void chooseTable();
    void createFSPA();
    void createPieceTable();
    void createDOP();
    // One page for each page number of the bin table, read once however many entries name it;
    // the paragraph pages share what they learn of the blocks of "Data".
    void parseChpx();
    void parsePapx();

    // The blip store entries of the drawing group at fcDggInfo of the table stream, each with
    // its BLIP from "WordDocument" when the entry is valid. Entries are walked by their record
    // length: a name behind the 36-byte body stays with the entry.
    void createFBSE();
    // The drawing containers behind the drawing group (behind the label byte of the first).
    void readRecordHeaders();
    // Reads drawing containers (0xF002), each followed by one byte, from offset on, until a
    // record of another type.
    void readDrawingContainers(uint32_t offset);
    // readRecordHeaders, then levels and shapes for every drawing container.
    void parseDrawingContainer();

    bool m_bKeepObjects;
    bool m_bDataWhole;
    DOP m_dop;
    FileShapeAddress m_shapeAddresses;
    DataStream* m_pData;
    std::vector<FKPCHPX*> m_vChpx;
    std::vector<FKPPAPX*> m_vPapx;
    FKPPAPX::Blocks m_paragraphBlocks; // what the paragraph pages know of the blocks of "Data"
    PieceTable m_pieceTable;
    std::vector<MSOFBTDGCONTAINER*> m_vDrawings;
    std::vector<FileBlipStoreEntry*> m_vFBSE;
    MainStream* m_pMain;
    std::vector<Properties*> m_vProperties;
    TableStream* m_pTable;
    TableStream* m_pTable0;
    TableStream* m_pTable1;
};

} // namespace svtrengine
