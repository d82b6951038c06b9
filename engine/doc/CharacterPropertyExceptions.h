// One text run of a Word 97-2003 document whose character properties (CHPX) point into the
// "Data" stream: an inline picture (a PICF block holding a shape container, a blip store entry
// and its BLIP), a data block carried over unchanged, or an embedded object, whose picture
// location is its number in "ObjectPool". A picture is read into the drawing layer's objects so
// that it is optimized like any other blip; writing appends its block, rebuilt, to the new
// "Data" stream and points the run at it.
#pragma once

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class DataStream;
class FileShapeAddress;
class MainStream;
class Properties;
class Record;
class StreamPair;

class CharacterPropertyExceptions {
public:
    // Offsets in a PICF block.
    static const unsigned int picHeadSize = 36;

    // Classifies the run whose CHPX lies at chpx of the main stream (0: the run has none) and
    // reads what it points to. A picture is read only when "Data" exists and holds its head;
    // a picture without a shape container is carried as a data block; one without a blip
    // store entry, or a drawn one, is carried whole. A block is carried only when it lies
    // wholly inside "Data". A child of the shape container reaching past it throws IOException
    // "Container length overrun"; other read failures of the container's children, the entry
    // or the BLIP pass.
    CharacterPropertyExceptions(MainStream* main, DataStream* data, int chpx, bool drawn, FileShapeAddress* addresses);
    // Walks the CHPX and keeps only its picture location: the object number of an OLE run.
    CharacterPropertyExceptions(MainStream* main, int chpx);
    virtual ~CharacterPropertyExceptions();
    CharacterPropertyExceptions(const CharacterPropertyExceptions&) = delete;
    CharacterPropertyExceptions& operator=(const CharacterPropertyExceptions&) = delete;

    int eostreamID() const { return static_cast<int>(m_picLocation); }
    void eostreamID(std::vector<int>& ids) const { ids.push_back(eostreamID()); }
    bool drawnObject() const { return m_drawn; }
    bool isPicture() const { return m_picture; }
    bool isOLE() const { return m_ole; }
    bool dataValid() const { return m_dataValid; }
    // A picture run whose block was read from "Data" (at least a picture header long): the
    // picture is shown from there, whether its block is rebuilt or carried as read.
    bool pictureInData() const
    {
        return m_picture || (m_pictureRun && m_dataValid && m_dataLength >= picHeadSize);
    }
    // The run refers to no block of "Data", or write carries the block it refers to.
    bool carried() const { return m_ole || m_locationOffset == 0 || m_picture || m_dataValid; }
    uint32_t picLocation() const { return m_picLocation; }
    Blip* pBlip() { return &m_blip; }
    FileBlipStoreEntry* pfbse() { return &m_fbse; }
    const std::vector<Properties*>& shapes() const { return m_vShapes; }

    // Anchors the run's own shapes at the picture's displayed size: dxaGoal and dyaGoal, each
    // scaled by mx or my (thousandths, truncated toward zero) when that is not 0.
    void setAnchor();
    // Gives a shape of each document blip that still has the default anchor this picture's
    // anchor when it shows the same blip (at most one shape per blip).
    void setAnchor(std::vector<FileBlipStoreEntry*> entries);
    // Writes changed shape properties back into their records.
    void updateProperties();
    // Appends the run's block to the output side of data (whose input side is the input
    // "Data") and writes its new offset at the run's location in the output "WordDocument".
    void write(const StreamPair& data);

private:
    bool readRecordHeaders();
    bool createFBSE();
    // Whether length bytes from the location lie inside "Data".
    bool inside(uint64_t length) const;
    uint16_t cbHeader() const;
    uint32_t picfLcb() const;
    void patchLocation(uint32_t position);

    Blip m_blip;
    bool m_dataValid;
    bool m_drawn;
    unsigned char m_picHead[picHeadSize];
    FileBlipStoreEntry m_fbse;
    bool m_ole;
    DataStream* m_pData;
    uint32_t m_picLocation;
    uint32_t m_locationOffset;
    bool m_picture;
    bool m_pictureRun; // the CHPX makes the run a picture, whatever was found in "Data"
    MainStream* m_pMain;
    std::vector<Properties*> m_vShapes;
    std::vector<Record*> m_vRecords;
    unsigned char m_bseHeader[8];
    uint32_t m_containerSize;
    uint32_t m_dataLength;
};

} // namespace svtrengine
