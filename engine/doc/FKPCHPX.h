// One character property page (a 512-byte FKP of the "WordDocument" stream) of a Word 97-2003
// document: the runs it covers and, among them, those that matter to picture optimization:
// inline pictures (a picture character whose CHPX points into "Data", or a drawn object's
// anchor) and embedded-object fields (an EMBED field whose result is one picture character),
// each object with its "ObjectPool" number, the position of its field's begin character,
// whether it is shown as an icon or is a package, and whether its result picture lies in
// "Data" (only such an object can be flattened).
#pragma once

#include "doc/PieceTable.h"
#include "drawing/DrawingTypes.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class CharacterPropertyExceptions;
class DataStream;
class FileBlipStoreEntry;
class FileShapeAddress;
class MainStream;
class OLEStorage;
class PlcfFld;
class Progress;
class Settings;
class StreamPair;

class FKPCHPX {
public:
    struct EOStreams {
        CharacterPropertyExceptions* object; // owned; its picture location is the object number
        int fc;                              // FC of the field's begin character
        bool icon;
        bool package;
        // The field's result picture is a picture block read from "Data". Otherwise what the
        // object shows may exist only in its own storage, which flattening would drop.
        bool preview;
    };

    // What the parse of one page hands to the next page of the same document: the last text
    // position it examined, from which a field begin that started no run is estimated.
    struct ParseState {
        int prevRgfc = 0;
    };

    // Reads and classifies page `page`. storage (may be null: no object is an icon) is asked
    // whether objects are shown as icons. Read failures of the main stream pass, as do those
    // of the pictures' construction.
    FKPCHPX(OLEStorage* storage, MainStream* main, DataStream* data, const PieceTable& pieces, int page,
            FileShapeAddress* addresses, ParseState& state);
    virtual ~FKPCHPX();
    FKPCHPX(const FKPCHPX&) = delete;
    FKPCHPX& operator=(const FKPCHPX&) = delete;

    int crun() const { return m_crun; }
    // CHPX position of the run (0: none); std::out_of_range outside the page's runs.
    int offset(int run) const;
    int size() const { return static_cast<int>(m_vPictures.size()); }
    const std::vector<int>& runFCs() const { return m_vRunFCs; }
    const std::vector<CharacterPropertyExceptions*>& pictures() const { return m_vPictures; }
    const std::vector<EOStreams>& objects() const { return m_vObjects; }
    // Data runs (sprmCFData after the location) on characters the parse does not otherwise
    // visit, e.g. form-field data on a field-begin character: carried like any block.
    const std::vector<CharacterPropertyExceptions*>& dataRuns() const { return m_vDataRuns; }

    bool EmbeddedIcon(int objectNumber);
    bool EmbeddedPackage(int fieldBegin);
    // The first object whose field begins at fc is an icon or a package; false without one.
    bool IsIconOrPackage(int fc) const;
    // The first object whose field begins at fc stays an object: an icon, a package, or one
    // whose result picture is no picture block of "Data"; false without one.
    bool ObjectKept(int fc) const;

    // Adds the blip sizes of the pictures (not drawn objects) to total.
    void blipInfo(unsigned& total) const;
    // Optimizes the pictures (not drawn objects), reporting each; false when the user cancelled.
    bool optimize(double dpiX, double dpiY, MSOPOINT reference, Settings* settings, Progress* progress);
    void setAnchor(const std::vector<FileBlipStoreEntry*>& entries);
    // Every reference into "Data" its runs make will be carried by write.
    bool carriable() const;
    // Appends every picture's block, then every other data run's, to the output side of the
    // rebuilt "Data" stream.
    void write(const StreamPair& data);
    // Appends the number of every object whose field was flattened.
    void eostreamID(std::vector<int>& ids, const PlcfFld& fields) const;

private:
    void readCrun();
    void limitFCs();
    void parseFKP(ParseState& state);
    void parsePicture(int run, bool drawn);
    // Every run not read as a picture whose CHPX marks a data run.
    void parseDataRuns();
    void parseEO(int chpx, int fieldBegin, bool preview);
    uint8_t byteAt(int64_t fc) const;
    void cleanUp();

    int m_crun;
    std::vector<int> m_vChpxPositions;
    OLEStorage* m_pStorage;
    int m_page;
    DataStream* m_pData;
    std::vector<CharacterPropertyExceptions*> m_vPictures;
    std::vector<EOStreams> m_vObjects;
    std::vector<CharacterPropertyExceptions*> m_vDataRuns;
    std::vector<bool> m_vParsed; // per run: read by parsePicture
    PieceTable m_pieceTable;
    MainStream* m_pMain;
    std::vector<int> m_vRunFCs;
    FileShapeAddress* m_pAddresses;
};

} // namespace svtrengine
