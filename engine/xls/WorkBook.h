// The "Workbook" stream of an Excel 97-2003 workbook (BIFF8). While the records are read it
// builds the sheets and collects what picture optimization needs: rows and columns with their
// sizes, the blip store of the drawing group, the shapes of every sheet drawing with their
// anchors and the blip each shape shows. It optimizes the blips, flattens embedded objects on
// request and writes the stream anew, moving every stream position the workbook stores
// (BOUNDSHEET, INDEX, EXTSST) by the bytes that the records before it gained or lost, and
// patching the lengths of the drawing containers.
//
// Only the records that may change are kept as records: the drawing records (with what they
// absorb), OBJ records of embedded objects and FILEPASS. Every other record is passed through
// as the bytes between them, so that a stream of millions of cells costs memory in proportion
// to what the drawings need, not to its records: the records that set a sheet's sizes are
// reported while they are read, ROW and COLINFO records become rows and columns, and the
// records storing positions are read again when the positions are rewritten.
#pragma once

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingTypes.h"
#include "storage/CompoundFile.h"
#include "storage/StreamPair.h"
#include "xls/BIFFColumn.h"
#include "xls/BIFFRow.h"
#include "xls/IWorkBookBuilder.h"
#include "xls/WorkSheet.h"

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace svtrengine {

class BIFFRecord;
class FileBlipStoreEntry;
class OLEStorage;
class Progress;
class Settings;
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

    // IWorkBookBuilder. A sheet is made when a record of it first asks for it: most sheets
    // need none (no sizes, no drawing).
    IWorkSheet* currentSheet() override;
    void handleBOF() override;
    int numSheets() const override { return m_nBOFs > 1 ? m_nBOFs - 1 : 0; }
    void setPasswordProtected() override { m_bPasswordProtected = true; }

    // The records kept as records, in stream order (see above).
    const std::vector<BIFFRecord*>& records() const { return m_vRecords; }
    const std::vector<FileBlipStoreEntry*>& fbse() const { return m_vFBSE; }
    // 1-based numbers of the blips that are never re-encoded, and of those shown by embedded
    // PDF objects (re-encoded only when flattening).
    const std::set<int>& blipsToKeep() const { return m_blipsToKeep; }
    const std::set<int>& blipsToIgnore() const { return m_blipsToIgnore; }

private:
    void openWorkbook(const OLEStorage& storage);
    // Reads the record whose header lies at offset as the workbook needs it; returns the bytes
    // it occupies (with what a drawing absorbed).
    unsigned int readRecord(unsigned int offset, uint16_t number, uint16_t length);
    // The bytes by which the changed records lying before position shrank.
    int changeBefore(unsigned int position) const;
    // Copies the input from the copied position up to end, noting the output positions of the
    // records storing positions that lie in it.
    void passThrough(unsigned int end, std::vector<unsigned int>& written);

    std::vector<BIFFColumn*> m_vColumns;
    // The header offsets of the BOUNDSHEET, INDEX and EXTSST records, in stream order.
    std::vector<unsigned int> m_vAdjustable;
    std::vector<BIFFRecord*> m_vRecords;
    std::vector<BIFFRow*> m_vRows;
    // The rows and columns themselves; m_vRows and m_vColumns point into them.
    std::deque<BIFFRow> m_rowStore;
    std::deque<BIFFColumn> m_columnStore;
    std::vector<FileBlipStoreEntry*> m_vFBSE;
    std::set<int> m_blipsToIgnore;
    std::set<int> m_blipsToKeep;
    std::vector<DGCONTAINER*> m_vDgContainers;
    MSOPOINT m_anchorSize;
    bool m_bPasswordProtected;
    int m_nBOFs;
    std::deque<WorkSheet> m_vSheets;
    // Where the workbook ends: the end of its last EOF record.
    unsigned int m_end = 0;
    // The records that changed size when written: header offset and bytes shrunk.
    std::vector<std::pair<unsigned int, int>> m_vChanged;
    // While writing: the input copied so far.
    unsigned int m_copied = 0;
    ClientAnchorState m_anchorState;
    OLEStreamPair m_pair;
};

} // namespace svtrengine
