/*
 * Builds little-endian BIFF byte streams for the tests and supplies a workbook builder that the
 * record parser calls back into. put16 and put32 append values low byte first, record wraps data
 * in a four-byte header, and concat joins the pieces into one stream. TestWorkbook::read
 * constructs the records in order and hands itself to each one, so BOF and FILEPASS records update
 * its sheets and its flag. parseRowsAndColumns walks the records that read collected, so it must
 * come after read.
 */
#include "XlsTestSupport.h"

#include "TestSupport.h"

#include <sstream>
#include <stdexcept>

using namespace svtrengine;

namespace xlstest {

void put16(Bytes& out, uint16_t value)
{
    // Low byte first: 0x1234 appends 0x34 and then 0x12.
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Bytes le16s(std::initializer_list<uint16_t> values)
{
    Bytes out;
    for (uint16_t v : values)
        put16(out, v);
    return out;
}

Bytes record(uint16_t number, const Bytes& data)
{
    Bytes out;
    put16(out, number);
    // The length field counts only the data, not the four header bytes.
    put16(out, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes patterned(uint16_t number, unsigned int length, unsigned int seed)
{
    Bytes data(length);
    for (unsigned int i = 0; i < length; ++i)
        data[i] = static_cast<unsigned char>((i + seed) & 0xFF);
    return record(number, data);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes bof()
{
    return record(svtrengine::BIFFRecord::BOF, le16s({0x600, 0x10, 0, 0, 0, 0, 0, 0}));
}

Bytes eof()
{
    return record(svtrengine::BIFFRecord::EOFRECORD, {});
}

uint32_t at32(const Bytes& bytes, size_t offset)
{
    // bytes.at throws std::out_of_range when fewer than four bytes remain from offset.
    return static_cast<uint32_t>(bytes.at(offset)) | (static_cast<uint32_t>(bytes.at(offset + 1)) << 8) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 16) | (static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

Bytes workbookStreamOf(const std::string& file, const svtrtest::ScopedTempDir& tmp)
{
    const std::string out = tmp.file("stream.bin");
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " " + svtrtest::shellQuote(svtrtest::testdataDir() + "/drawing/extract_stream.py")
        + " " + svtrtest::shellQuote(file) + " Workbook " + svtrtest::shellQuote(out));
    if (r.exitCode != 0)
        throw std::runtime_error("extract_stream.py: " + r.output);
    return svtrtest::readFile(out);
}

std::vector<std::string> corpusWorkbooks()
{
    return svtrtest::corpusFiles(".xls");
}

void TestWorkbook::handleBOF()
{
    // The first BOF (count 0) is the globals' and makes no sheet; the second makes WorkSheet(1)
    // and the third makes WorkSheet(2).
    const int count = bofs++;
    if (count >= 1)
        sheets.emplace_back(new WorkSheet(count));
}

void TestWorkbook::read(const StreamPair& stream)
{
    unsigned int offset = 0;
    for (;;) {
        records.emplace_back(new BIFFRecord(stream, offset, this));
        const BIFFRecord& r = *records.back();
        // Once a record has set the password flag through this builder, reading stops and that
        // record stays last in records.
        if (passwordProtected)
            return;
        // The next record's header starts where this whole record ends.
        offset += r.size();
        if (r.endOfFile(stream))
            return;
    }
}

void TestWorkbook::parseRowsAndColumns(const StreamPair& stream)
{
    for (const auto& r : records) {
        if (r->isRecordNumber(BIFFRecord::ROW)) {
            ownedRows.emplace_back(new BIFFRow(stream, r.get()));
            // rows holds pointers into ownedRows and does not own them; they stay valid as long as
            // this workbook lives.
            rows.push_back(ownedRows.back().get());
        } else if (r->isRecordNumber(BIFFRecord::COLINFO)) {
            ownedColumns.emplace_back(new BIFFColumn(stream, r.get()));
            columns.push_back(ownedColumns.back().get());
        }
    }
}

void TestWorkbook::write(const StreamPair& stream) const
{
    for (const auto& r : records)
        r->write(stream);
}

std::vector<unsigned int> TestWorkbook::offsets() const
{
    std::vector<unsigned int> out;
    for (const auto& r : records)
        out.push_back(r->headerOffset());
    return out;
}

} // namespace xlstest
