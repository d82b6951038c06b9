// The drawing records of an Excel 97-2003 "Workbook" stream: the records read the way a
// workbook reads them (drawing records absorbing their OBJ, text object and MSODRAWING
// records), their shapes, the container model and the blip store, then everything written back.
#include "FuzzSupport.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "drawing/ShapeBlips.h"
#include "storage/StreamPair.h"
#include "xls/BIFFColumn.h"
#include "xls/BIFFRecord.h"
#include "xls/BIFFRow.h"
#include "xls/DGCONTAINER.h"
#include "xls/IWorkBookBuilder.h"
#include "xls/WorkSheet.h"

#include <memory>
#include <set>
#include <vector>

namespace {

// The builder that each BIFFRecord constructor reports to, since it is passed &book. Sheets,
// records, rows and columns are owned through unique_ptr. Blip store entries and drawing
// containers are raw pointers: createFBSE and createPropUpdates fill them, and the destructor
// frees them.
class Workbook : public svtrengine::IWorkBookBuilder {
public:
    ~Workbook()
    {
        // Each entry's blip is deleted before the entry itself, because the blip is reached
        // through the entry.
        for (svtrengine::FileBlipStoreEntry* entry : entries) {
            delete entry->blip();
            delete entry;
        }
        for (svtrengine::DGCONTAINER* container : containers)
            delete container;
    }
    // Null until the second BOF has made a sheet; after that it is the newest sheet, so records
    // read after a BOF go to that sheet.
    svtrengine::IWorkSheet* currentSheet() override { return sheets.empty() ? nullptr : sheets.back().get(); }
    void handleBOF() override
    {
        // The first BOF makes no sheet. Each later BOF adds one numbered bofs - 1: on the second
        // BOF, bofs goes from 1 to 2 and WorkSheet(1) is created.
        if (bofs++ >= 1)
            sheets.emplace_back(new svtrengine::WorkSheet(bofs - 1));
    }
    int numSheets() const override { return static_cast<int>(sheets.size()); }
    // Checked after every record is read, so a protected workbook ends the run before any drawing
    // work.
    void setPasswordProtected() override { protectedBook = true; }

    std::vector<std::unique_ptr<svtrengine::WorkSheet>> sheets;
    std::vector<std::unique_ptr<svtrengine::BIFFRecord>> records;
    std::vector<std::unique_ptr<svtrengine::BIFFRow>> rows;
    std::vector<std::unique_ptr<svtrengine::BIFFColumn>> columns;
    std::vector<svtrengine::FileBlipStoreEntry*> entries;
    std::vector<svtrengine::DGCONTAINER*> containers;
    bool protectedBook = false;
    int bofs = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace svtrengine;
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    MemoryStreamPair stream(data, size);
    Workbook book;
    try {
        // Each record is read at the sum of the sizes of those before it. An exception from a
        // truncated record ends the run through the catch below.
        unsigned int offset = 0;
        for (;;) {
            book.records.emplace_back(new BIFFRecord(stream, offset, &book));
            const BIFFRecord& r = *book.records.back();
            if (book.protectedBook)
                return 0;
            offset += r.size();
            if (r.endOfFile(stream))
                break;
        }
        // Non-owning views of the book's rows and columns, in stream order, handed to
        // createProperties.
        std::vector<BIFFRow*> rows;
        std::vector<BIFFColumn*> columns;
        for (const auto& r : book.records) {
            if (r->isRecordNumber(BIFFRecord::ROW)) {
                book.rows.emplace_back(new BIFFRow(stream, r.get()));
                rows.push_back(book.rows.back().get());
            } else if (r->isRecordNumber(BIFFRecord::COLINFO)) {
                book.columns.emplace_back(new BIFFColumn(stream, r.get()));
                columns.push_back(book.columns.back().get());
            }
        }
        MSOPOINT inch{1440, 1440};
        // The anchor state and both index sets are shared by every MSODRAWING record, so stream
        // order decides what each record sees.
        ClientAnchorState state;
        std::set<int> ignore, keep;
        for (const auto& r : book.records) {
            if (r->isRecordNumber(BIFFRecord::MSODRAWING)) {
                r->createProperties(inch, rows, columns, &state);
                r->createPropUpdates(book.containers);
                r->createBlipIndicesToIgnore(ignore);
                r->createBlipIndicesToKeep(keep);
            } else if (r->isRecordNumber(BIFFRecord::MSODRAWINGGROUP)) {
                r->createFBSE(book.entries);
            }
        }
        // Runs only once every record has been seen, so the blip store entries are complete
        // whatever the order of MSODRAWINGGROUP and the drawing records.
        for (const auto& r : book.records)
            associateProperties(book.entries, r->getProperties());
        // A change the optimizer makes: a crop on every shape showing a picture, so the
        // rewriting of tables and containers runs.
        for (const auto& r : book.records)
            if (!r->writtenAsRead())
                for (Properties* shape : r->getProperties())
                    if (shape->pid(Properties::pidPib))
                        shape->crop(Properties::pidCropFromLeft, 0.125);
    } catch (...) {
        // A failure while reading returns before any writing, so writing only runs on a record set
        // that was read in full.
        return 0;
    }
    // Write failures are swallowed. patchContainerLengths runs only if the loop wrote every record
    // without throwing.
    try {
        for (const auto& r : book.records) {
            if (r->isRecordNumber(BIFFRecord::MSODRAWING))
                r->writeMSODrawing(stream, book.containers);
            else if (r->isRecordNumber(BIFFRecord::MSODRAWINGGROUP))
                r->write(stream, book.entries);
            else
                r->write(stream);
        }
        patchContainerLengths(stream, book.containers);
    } catch (...) {
    }
    return 0;
}
