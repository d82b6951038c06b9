// Helpers of the workbook-record tests: hand-built BIFF streams and a small workbook that
// reads and writes records the way the workbook stream does.
#pragma once

#include "xls/BIFFColumn.h"
#include "xls/BIFFRecord.h"
#include "xls/BIFFRow.h"
#include "storage/StreamPair.h"
#include "xls/WorkSheet.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace svtrtest {
class ScopedTempDir;
}

namespace xlstest {

typedef std::vector<unsigned char> Bytes;

void put16(Bytes& out, uint16_t value);
void put32(Bytes& out, uint32_t value);
Bytes le16s(std::initializer_list<uint16_t> values);
// A record: header {number, data length} and the data.
Bytes record(uint16_t number, const Bytes& data);
// A record of length bytes, each (offset + seed) & 0xFF, so that joined data shows its order.
Bytes patterned(uint16_t number, unsigned int length, unsigned int seed);
Bytes concat(std::initializer_list<Bytes> parts);
// A BIFF8 BOF record and an EOF record.
Bytes bof();
Bytes eof();
uint32_t at32(const Bytes& bytes, size_t offset);
// The "Workbook" stream of a compound file, read by the Python helper of the drawing tests
// (through a file in tmp).
Bytes workbookStreamOf(const std::string& file, const svtrtest::ScopedTempDir& tmp);
// The .xls files of the shared corpus, sorted; throws when the corpus cannot be listed.
std::vector<std::string> corpusWorkbooks();

// The workbook's side of reading: sheets made by BOF records (the first BOF, the globals',
// makes none), the FILEPASS flag, the records in stream order, rows and columns.
class TestWorkbook : public svtrengine::IWorkBookBuilder {
public:
    svtrengine::IWorkSheet* currentSheet() override { return sheets.empty() ? nullptr : sheets.back().get(); }
    void handleBOF() override;
    int numSheets() const override { return static_cast<int>(sheets.size()); }
    void setPasswordProtected() override { passwordProtected = true; }

    // Constructs records from offset 0, each at the end of the one before, until a FILEPASS
    // record or the end of the workbook.
    void read(const svtrengine::StreamPair& stream);
    // One BIFFRow per ROW record and one BIFFColumn per COLINFO record.
    void parseRowsAndColumns(const svtrengine::StreamPair& stream);
    // Writes every record unchanged.
    void write(const svtrengine::StreamPair& stream) const;
    // The header offsets of the records.
    std::vector<unsigned int> offsets() const;

    std::vector<std::unique_ptr<svtrengine::WorkSheet>> sheets;
    std::vector<std::unique_ptr<svtrengine::BIFFRecord>> records;
    std::vector<std::unique_ptr<svtrengine::BIFFRow>> ownedRows;
    std::vector<std::unique_ptr<svtrengine::BIFFColumn>> ownedColumns;
    std::vector<svtrengine::BIFFRow*> rows;
    std::vector<svtrengine::BIFFColumn*> columns;
    bool passwordProtected = false;
    int bofs = 0;
};

} // namespace xlstest
