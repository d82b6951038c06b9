// The "Workbook" stream of an Excel 97-2003 workbook (BIFF8) as the list of its records in
// stream order. While the records are read it builds the sheets; afterwards it collects what
// picture optimization needs: rows and columns with their sizes, the blip store of the drawing
// group, the shapes of every sheet drawing with their anchors and the blip each shape shows.
// It optimizes the blips, flattens embedded objects on request and writes the stream anew,
// moving every stream position the workbook stores (BOUNDSHEET, INDEX, EXTSST) by the bytes
// that the records before it gained or lost, and patching the lengths of the drawing
// containers.
#pragma once

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingTypes.h"
#include "storage/CompoundFile.h"
#include "storage/StreamPair.h"
#include "xls/IWorkBookBuilder.h"

#include <cstdint>
#include <set>
#include <vector>

namespace svtrengine {

class BIFFColumn;
class BIFFRecord;
class BIFFRow;
class FileBlipStoreEntry;
class OLEStorage;
class Progress;
class Settings;
class WorkSheet;
struct DGCONTAINER;

class WorkBook : public Stream, public IWorkBookBuilder {
public:
    // Opens "Workbook" in the storage's input, reads and parses it. A storage holding "Book"
    // instead (Excel 5.0 and 95): OldVersionException "Old version of Excel"; neither: the
    // IOException of opening "Book". Any failure frees what was built first.
    explicit WorkBook(const OLEStorage& storage);
    ~WorkBook() override;

    bool passwordProtected() const { return m_bPasswordProtected; }
    void readBIFFRecords();
    void parseRecords();
    // Announces the summed size of the blips of the valid entries (0 without drawing group).
    void blipInfo(Progress* progress) const;
    // Re-encodes the blips and, when flatten is set, cuts the OBJ records of the objects that
    // become pictures and appends their storages' names to flattened. False when the user
    // cancelled: nothing is flattened then.
    bool optimize(Settings* settings, Progress* progress, OLEStorage& storage, std::vector<svstring>& flattened,
                  bool flatten);
    // Writes the "Workbook" stream of the storage's output.
    void write(const OLEStorage& storage);
    void cleanUp();

    // IWorkBookBuilder
    IWorkSheet* currentSheet() override;
    void handleBOF() override;
    int numSheets() const override { return static_cast<int>(m_vSheets.size()); }
    void setPasswordProtected() override { m_bPasswordProtected = true; }

    const std::vector<BIFFRecord*>& records() const { return m_vRecords; }
    const std::vector<FileBlipStoreEntry*>& fbse() const { return m_vFBSE; }
    // 1-based numbers of the blips that are never re-encoded, and of those shown by embedded
    // PDF objects (re-encoded only when flattening).
    const std::set<int>& blipsToKeep() const { return m_blipsToKeep; }
    const std::set<int>& blipsToIgnore() const { return m_blipsToIgnore; }

private:
    void openWorkbook(const OLEStorage& storage);
    // The bytes by which the changed records lying before position shrank.
    int changeBefore(unsigned int position) const;

    std::vector<BIFFColumn*> m_vColumns;
    std::vector<BIFFRecord*> m_vAdjustable;
    std::vector<BIFFRecord*> m_vRecords;
    std::vector<BIFFRow*> m_vRows;
    std::vector<FileBlipStoreEntry*> m_vFBSE;
    std::set<int> m_blipsToIgnore;
    std::set<int> m_blipsToKeep;
    std::vector<DGCONTAINER*> m_vDgContainers;
    MSOPOINT m_anchorSize;
    bool m_bPasswordProtected;
    int m_nBOFs;
    std::vector<WorkSheet*> m_vSheets;
    // The records that changed size when written: header offset and bytes shrunk.
    std::vector<std::pair<unsigned int, int>> m_vChanged;
    ClientAnchorState m_anchorState;
    OLEStreamPair m_pair;
};

} // namespace svtrengine
