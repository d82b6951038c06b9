// The drawing records of a workbook over hand-built streams: what a sheet drawing absorbs,
// the blip store, embedded PDF objects, flattening, the rebuilt drawing group, and the
// drawings that are copied as read.
#include "TestSupport.h"
#include "XlsTestSupport.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "storage/IStorage.h"
#include "storage/OLEStorage.h"
#include "xls/DGCONTAINER.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

using namespace svtrengine;
using namespace xlstest;

namespace {

const uint16_t kOBJ = BIFFRecord::OBJ;
const uint16_t kTXO = BIFFRecord::TXO;
const uint16_t kCONTINUE = BIFFRecord::CONTINUE;
const uint16_t kDRAWING = BIFFRecord::MSODRAWING;


Bytes header8(uint16_t verInstance, uint16_t type, uint32_t length)
{
    Bytes out;
    put16(out, verInstance);
    put16(out, type);
    put32(out, length);
    return out;
}

Bytes atom(uint16_t type, const Bytes& body, uint16_t instance = 0)
{
    return concat({header8(static_cast<uint16_t>(instance << 4), type, static_cast<uint32_t>(body.size())), body});
}

Bytes container(uint16_t type, std::initializer_list<Bytes> children)
{
    const Bytes body = concat(children);
    return concat({header8(0xF, type, static_cast<uint32_t>(body.size())), body});
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

// A property table: simple entries (pid, value).
Bytes opt(std::initializer_list<std::pair<uint16_t, uint32_t>> entries)
{
    Bytes body;
    for (const auto& e : entries) {
        put16(body, e.first);
        put32(body, e.second);
    }
    return atom(0xF00B, body, static_cast<uint16_t>(entries.size()));
}

Bytes fsp(uint32_t spid)
{
    Bytes body;
    put32(body, spid);
    put32(body, 0x0A00);
    return atom(0xF00A, body);
}

Bytes clientAnchor() { return atom(0xF010, le16s({0, 1, 0, 1, 0, 3, 0, 4, 0})); }
Bytes clientData() { return atom(0xF011, {}); }
Bytes clientTextbox() { return atom(0xF00D, {}); }

// A picture shape showing blip pib, ending in its ClientData.
Bytes pictureShape(uint32_t spid, uint32_t pib)
{
    return container(0xF004, {fsp(spid), opt({{0x4104, pib}}), clientAnchor(), clientData()});
}
// A text box: its ClientData (an OBJ follows), then its ClientTextbox (a text object follows).
Bytes textShape(uint32_t spid)
{
    return container(0xF004, {fsp(spid), opt({{0x0080, 0}}), clientAnchor(), clientData(), clientTextbox()});
}

Bytes patriarchOf(std::initializer_list<Bytes> shapes)
{
    Bytes body = container(0xF004, {atom(0xF009, zeros(16)), fsp(1024)});
    for (const Bytes& s : shapes)
        body = concat({body, s});
    return concat({header8(0xF, 0xF003, static_cast<uint32_t>(body.size())), body});
}

Bytes dgContainer(const Bytes& patriarch)
{
    return container(0xF002, {atom(0xF008, zeros(8), 1), patriarch});
}

// The offsets in a drawing after each ClientData and ClientTextbox: where Excel ends an
// MSODRAWING record.
std::vector<size_t> shapeEnds(const Bytes& drawing)
{
    std::vector<size_t> out;
    size_t at = 0;
    while (at + 8 <= drawing.size()) {
        const uint16_t ver = static_cast<uint16_t>(drawing[at] | (drawing[at + 1] << 8));
        const uint16_t type = static_cast<uint16_t>(drawing[at + 2] | (drawing[at + 3] << 8));
        const uint32_t length = at32(drawing, at + 4);
        at += 8;
        if ((ver & 0xF) == 0xF)
            continue;
        at += length;
        if (type == 0xF011 || type == 0xF00D)
            out.push_back(at);
    }
    return out;
}

// The drawing cut into MSODRAWING records at its shape ends, each followed by what the caller
// gives for that end (an OBJ, a text object with its CONTINUE records). The records whose
// indexes stand in continued carry their part of the drawing as CONTINUE records instead.
Bytes sheetDrawing(const Bytes& drawing, const std::vector<Bytes>& after, const std::set<size_t>& continued = {})
{
    const std::vector<size_t> ends = shapeEnds(drawing);
    Bytes out;
    size_t from = 0;
    auto part = [&](size_t index, size_t to) {
        const uint16_t number = continued.count(index) ? kCONTINUE : kDRAWING;
        out = concat({out, record(number, Bytes(drawing.begin() + from, drawing.begin() + to))});
        from = to;
    };
    for (size_t i = 0; i < ends.size(); ++i) {
        part(i, ends[i]);
        if (i < after.size())
            out = concat({out, after[i]});
    }
    if (from < drawing.size())
        part(ends.size(), drawing.size());
    return out;
}

// An OBJ record: common object data, clipboard format, picture flags, picture formula naming
// progId and storage id, end.
Bytes objRecord(uint16_t flags, const std::string& progId, uint32_t id, uint16_t objectType = 8)
{
    Bytes data = concat({le16s({0x15, 18, objectType, 1, 0x6011}), zeros(12), le16s({7, 2, 0xFFFF}), le16s({8, 2, flags})});
    Bytes formula = le16s({5, 0});
    formula.insert(formula.end(), progId.begin(), progId.end());
    formula.push_back(0);
    put32(formula, id);
    data = concat({data, le16s({9, static_cast<uint16_t>(formula.size())}), formula, zeros(4)});
    return record(kOBJ, data);
}
Bytes plainObj() { return record(kOBJ, concat({le16s({0x15, 18, 8, 1, 0x6011}), zeros(12), zeros(4)})); }

// A text object of cchText characters whose formatting runs take cbRuns bytes.
Bytes txo(uint16_t cchText, uint16_t cbRuns = 0)
{
    Bytes data = zeros(18);
    data[10] = static_cast<unsigned char>(cchText);
    data[12] = static_cast<unsigned char>(cbRuns);
    return record(kTXO, data);
}

struct Book {
    explicit Book(Bytes bytes) : stream(std::move(bytes)) { book.read(stream); }
    ~Book()
    {
        for (FileBlipStoreEntry* e : entries) {
            delete e->blip();
            delete e;
        }
        for (DGCONTAINER* c : containers)
            delete c;
    }
    // The workbook's parse: shapes, the container model, the blip sets, the blip store.
    void parse()
    {
        book.parseRowsAndColumns(stream);
        MSOPOINT inch{1440, 1440};
        for (const auto& r : book.records) {
            if (r->isRecordNumber(kDRAWING)) {
                r->createProperties(inch, book.rows, book.columns, &state);
                r->createPropUpdates(containers);
                r->createBlipIndicesToIgnore(ignore);
                r->createBlipIndicesToKeep(keep);
            } else if (r->isRecordNumber(BIFFRecord::MSODRAWINGGROUP)) {
                r->createFBSE(entries);
            }
        }
    }
    // The workbook's write: drawings through their walks, then the container lengths.
    Bytes write()
    {
        for (const auto& r : book.records) {
            if (r->isRecordNumber(kDRAWING))
                r->writeMSODrawing(stream, containers);
            else if (r->isRecordNumber(BIFFRecord::MSODRAWINGGROUP))
                r->write(stream, entries);
            else
                r->write(stream);
        }
        patchContainerLengths(stream, containers);
        return stream.output();
    }
    BIFFRecord& at(size_t i) { return *book.records.at(i); }
    std::vector<uint16_t> numbers() const
    {
        std::vector<uint16_t> out;
        for (const auto& r : book.records)
            out.push_back(r->header().id);
        return out;
    }

    MemoryStreamPair stream;
    TestWorkbook book;
    ClientAnchorState state;
    std::vector<DGCONTAINER*> containers;
    std::vector<FileBlipStoreEntry*> entries;
    std::set<int> ignore;
    std::set<int> keep;
};

} // namespace

namespace {

struct DrawingLine {
    int depth;
    unsigned int type;
    unsigned int length;
};

struct WalkedStream {
    std::vector<std::pair<unsigned int, unsigned int>> biff; // number, data length
    std::vector<DrawingLine> drawing;                         // the first sheet drawing
    bool consistent = false;
    std::string output;
};

// The record at index and the containers that enclose it.
std::set<size_t> pathTo(const std::vector<DrawingLine>& lines, size_t index)
{
    std::set<size_t> out = {index};
    int depth = lines.at(index).depth;
    for (size_t i = index; i-- > 0;) {
        if (lines[i].depth < depth) {
            out.insert(i);
            depth = lines[i].depth;
        }
    }
    return out;
}

// The independent walker's view of a written stream.
WalkedStream walkStream(const Bytes& stream)
{
    svtrtest::ScopedTempDir tmp;
    const std::string file = tmp.file("stream.bin");
    svtrtest::writeFile(file, stream);
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/xls/tests/drawing_walker.py") + " "
        + svtrtest::shellQuote(file));
    WalkedStream w;
    w.consistent = r.exitCode == 0;
    w.output = r.output;
    std::istringstream lines(r.output);
    std::string kind;
    while (lines >> kind) {
        if (kind == "biff") {
            unsigned int offset, number, length;
            lines >> offset >> number >> length;
            w.biff.emplace_back(number, length);
        } else if (kind == "drawing") {
            unsigned int n, length;
            int depth;
            std::string type;
            lines >> n >> depth >> type >> length;
            if (n == 0)
                w.drawing.push_back(DrawingLine{depth, static_cast<unsigned int>(std::stoul(type, nullptr, 16)), length});
        } else {
            std::string rest;
            std::getline(lines, rest);
        }
    }
    return w;
}

} // namespace

TEST(BIFFDrawing, WhatASheetDrawingAbsorbs)
{
    // Two pictures and a text box: OBJ after each ClientData, a text object after the
    // ClientTextbox with the CONTINUE records of its text (cchText characters) and formatting
    // runs (cbRuns bytes). The drawing goes on after them in an MSODRAWING record, or in a
    // CONTINUE record as some writers have it: that one is the drawing's, not the text's.
    const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), textShape(1026), pictureShape(1027, 2)}));
    const struct {
        const char* name;
        Bytes text;
        size_t textContinues;
        bool drawingContinues;
    } cases[] = {
        {"cchText 0", txo(0), 0, false},
        {"no text: no runs either, then CONTINUE", txo(0, 16), 0, true},
        {"8-bit text, runs in two records, then MSODRAWING",
         concat({txo(5, 16), record(kCONTINUE, {0, 'H', 'e', 'l', 'l', 'o'}), record(kCONTINUE, zeros(8)),
                 record(kCONTINUE, zeros(8))}),
         3, false},
        {"8-bit text, runs, then CONTINUE",
         concat({txo(5, 16), record(kCONTINUE, {0, 'H', 'e', 'l', 'l', 'o'}), record(kCONTINUE, zeros(16))}), 2, true},
        {"16-bit text over two records, runs over two, then CONTINUE",
         concat({txo(5, 16), record(kCONTINUE, {1, 'H', 0, 'e', 0}), record(kCONTINUE, {1, 'l', 0, 'l', 0, 'o', 0}),
                 record(kCONTINUE, zeros(8)), record(kCONTINUE, zeros(8))}),
         4, true},
        {"text and runs in one record, then CONTINUE",
         concat({txo(5, 16), record(kCONTINUE, concat({Bytes{0, 'H', 'e', 'l', 'l', 'o'}, zeros(16)}))}), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The records of the drawing: the first picture, the text box up to its ClientData and
        // to its ClientTextbox, then the second picture (index 3, after the text object).
        const Bytes sheet = sheetDrawing(drawing, {plainObj(), plainObj(), c.text, plainObj()},
                                         c.drawingContinues ? std::set<size_t>{3} : std::set<size_t>{});
        Book b(concat({bof(), bof(), sheet, eof()}));
        // The whole drawing is one record between the sheet's BOF and its EOF.
        ASSERT_EQ(b.numbers(), (std::vector<uint16_t>{BIFFRecord::BOF, BIFFRecord::BOF, kDRAWING, BIFFRecord::EOFRECORD}));
        BIFFRecord& d = b.at(2);
        EXPECT_EQ(d.size(), sheet.size());
        EXPECT_EQ(d.objects().size(), 3u);
        EXPECT_EQ(d.textObjectCount(), 1u);
        size_t continues = 0;
        for (const BIFFRecord::Span& s : d.spans())
            continues += s.number == kCONTINUE;
        EXPECT_EQ(continues, c.textContinues + (c.drawingContinues ? 1 : 0));
        b.parse();
        ASSERT_EQ(d.getProperties().size(), 3u); // the patriarch's own shape has no table
        EXPECT_EQ(d.getProperties()[2]->getBlipID(), 2);
        EXPECT_FALSE(d.writtenAsRead());
        EXPECT_TRUE(b.keep.empty());
        // Written through the drawing walk with nothing changed: byte for byte.
        EXPECT_TRUE(b.write() == b.stream.input());
    }
}

TEST(BIFFDrawing, ADrawingCutShortIsCopiedAsReadWithItsPicturesKept)
{
    // The drawing's records stop in mid-container: after the first picture's OBJ comes a
    // record that neither goes on with the drawing nor starts an embedded chart. The shapes
    // after it are not read, so nothing the read ones show may change.
    const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), pictureShape(1026, 2)}));
    const std::vector<size_t> ends = shapeEnds(drawing);
    ASSERT_EQ(ends.size(), 2u);
    const Bytes first = record(kDRAWING, Bytes(drawing.begin(), drawing.begin() + ends[0]));
    const Bytes rest = record(kDRAWING, Bytes(drawing.begin() + ends[0], drawing.end()));
    const struct {
        const char* name;
        Bytes between;
        bool asRead;
    } cases[] = {
        {"a NOTE record", record(0x001C, zeros(12)), true},
        {"a text object without ClientTextbox", txo(0), true},
        {"an embedded chart", concat({bof(), record(0x1002, zeros(16)), eof()}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = concat({bof(), bof(), first, plainObj(), c.between, rest, plainObj(), eof()});
        Book b(stream);
        ASSERT_EQ(b.at(2).objects().size(), 1u);
        b.parse();
        EXPECT_EQ(b.at(2).writtenAsRead(), c.asRead);
        EXPECT_EQ(b.keep.count(1), c.asRead ? 1u : 0u);
        EXPECT_TRUE(b.write() == stream);
    }
}

TEST(BIFFDrawing, ADrawingThatBeginsWithAClientTextboxIsCopiedAsItIs)
{
    const Bytes stream = concat({bof(), bof(), record(kDRAWING, clientTextbox()), txo(3),
                                 record(kCONTINUE, {0, 'a', 'b', 'c'}), record(kCONTINUE, zeros(16)), eof()});
    Book b(stream);
    EXPECT_EQ(b.numbers(), (std::vector<uint16_t>{BIFFRecord::BOF, BIFFRecord::BOF, kDRAWING, kTXO, kCONTINUE,
                                                  kCONTINUE, BIFFRecord::EOFRECORD}));
    EXPECT_TRUE(b.at(2).drawingRecords().empty());
    b.parse();
    EXPECT_TRUE(b.containers.empty());
    EXPECT_TRUE(b.write() == stream);
}

TEST(BIFFDrawing, TheLastShapesOBJIsAbsorbedAndAChartEndsTheDrawing)
{
    const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), pictureShape(1026, 2)}));
    const std::vector<size_t> ends = shapeEnds(drawing);
    ASSERT_EQ(ends.size(), 2u);
    {
        SCOPED_TRACE("the drawing's bytes are used up at its last ClientData; its OBJ still belongs to it");
        Book b(concat({bof(), bof(), sheetDrawing(drawing, {plainObj(), plainObj()}), eof()}));
        ASSERT_EQ(b.numbers().size(), 4u);
        EXPECT_EQ(b.at(2).objects().size(), 2u);
    }
    {
        SCOPED_TRACE("an OBJ followed by an embedded chart's BOF");
        const Bytes chart = concat({bof(), record(0x1002, zeros(16)), eof()});
        const Bytes first = record(kDRAWING, Bytes(drawing.begin(), drawing.begin() + ends[0]));
        const Bytes rest = record(kDRAWING, Bytes(drawing.begin() + ends[0], drawing.end()));
        Book b(concat({bof(), bof(), first, plainObj(), chart, rest, plainObj(), eof()}));
        EXPECT_EQ(b.numbers(), (std::vector<uint16_t>{BIFFRecord::BOF, BIFFRecord::BOF, kDRAWING,
                                                      BIFFRecord::BOF, 0x1002, BIFFRecord::EOFRECORD, kDRAWING,
                                                      BIFFRecord::EOFRECORD}));
        EXPECT_EQ(b.at(2).objects().size(), 1u);
        EXPECT_EQ(b.at(6).objects().size(), 1u);
        b.parse();
        // The later record goes on in the patriarch that the first one opened.
        ASSERT_EQ(b.containers.size(), 1u);
        ASSERT_EQ(b.containers[0]->groups.size(), 1u);
        EXPECT_EQ(b.containers[0]->groups[0]->consumed, b.containers[0]->groups[0]->length);
        EXPECT_FALSE(b.at(6).writtenAsRead());
        EXPECT_EQ(b.at(6).getProperties().size(), 1u);
        EXPECT_TRUE(b.write() == b.stream.input());
    }
    {
        SCOPED_TRACE("a table after the chart grows: the containers the first record wrote are patched");
        const Bytes chart = concat({bof(), record(0x1002, zeros(16)), eof()});
        const Bytes first = record(kDRAWING, Bytes(drawing.begin(), drawing.begin() + ends[0]));
        const Bytes rest = record(kDRAWING, Bytes(drawing.begin() + ends[0], drawing.end()));
        const Bytes stream = concat({bof(), bof(), first, plainObj(), chart, rest, plainObj(), eof()});
        Book b(stream);
        b.parse();
        Properties* shape = b.at(6).getProperties().at(0);
        shape->crop(Properties::pidCropFromLeft, 0.25);
        const Bytes out = b.write();
        EXPECT_EQ(out.size(), stream.size() + 6);
        EXPECT_EQ(b.at(6).sizeChangedBy(), -6);
        const WalkedStream before = walkStream(stream);
        const WalkedStream after = walkStream(out);
        ASSERT_TRUE(before.consistent) << before.output;
        EXPECT_TRUE(after.consistent) << after.output;
        ASSERT_EQ(after.drawing.size(), before.drawing.size());
        // DgContainer and patriarch (written by the first record) and the shape's container
        // and table (the second) are 6 bytes longer.
        const std::set<size_t> grown = pathTo(before.drawing, before.drawing.size() - 3);
        EXPECT_EQ(grown, (std::set<size_t>{0, 2, before.drawing.size() - 5, before.drawing.size() - 3}));
        for (size_t i = 0; i < before.drawing.size(); ++i) {
            const bool grows = grown.count(i) != 0;
            EXPECT_EQ(after.drawing[i].length, before.drawing[i].length + (grows ? 6 : 0)) << i;
        }
    }
}

TEST(BIFFDrawing, MalformedDrawingsFailCleanly)
{
    Bytes shape = pictureShape(1025, 1);
    const Bytes drawing = dgContainer(patriarchOf({shape}));
    Bytes longer = drawing;
    longer[4] = static_cast<unsigned char>(longer[4] - 8); // the DgContainer claims 8 bytes less
    MemoryStreamPair stream(concat({bof(), bof(), sheetDrawing(longer, {plainObj()}), eof()}));
    TestWorkbook book;
    try {
        book.read(stream);
        FAIL() << "read a drawing whose lengths do not add up";
    } catch (const IOException&) {
        // The workbook's construction fails with it; nothing of the record is left behind.
    }
}

namespace {

// A blip store of three entries: cRef 0 (its blip is not read, its number is kept), one with a
// name between the entry and its blip, and a plain one; each blip a JPEG of 40 bytes.
Bytes threeEntryStore(const Bytes& name)
{
    const auto blip = [](unsigned char fill) {
        return concat({header8(0x46A0, 0xF01D, 17 + 40), Bytes(16, fill), Bytes{0xFF}, Bytes(40, fill)});
    };
    const auto bse = [&](uint32_t cRef, const Bytes& n, const Bytes& b) {
        Bytes body = {5, 5};
        body = concat({body, Bytes(16, 0x11), le16s({0xFF})});
        put32(body, static_cast<uint32_t>(b.size()));
        put32(body, cRef);
        put32(body, 0);
        body = concat({body, Bytes{0, static_cast<unsigned char>(n.size()), 0, 0}, n, b});
        return atom(0xF007, body, 5);
    };
    return container(0xF000, {atom(0xF006, zeros(16)),
                              container(0xF001, {bse(0, {}, blip(1)), bse(1, name, blip(2)), bse(2, {}, blip(3))})});
}

const Bytes storeName = {'p', 0, 'i', 0, 'c', 0, 0, 0};

} // namespace

TEST(BIFFDrawing, BlipStoreEntries)
{
    const Bytes name = storeName;
    const Bytes dgg = threeEntryStore(name);
    Book b(concat({bof(), record(BIFFRecord::MSODRAWINGGROUP, dgg), eof()}));
    b.parse();
    ASSERT_EQ(b.entries.size(), 3u);
    EXPECT_EQ(b.entries[0]->blip(), nullptr);
    ASSERT_NE(b.entries[1]->blip(), nullptr);
    ASSERT_NE(b.entries[2]->blip(), nullptr);
    EXPECT_EQ(b.entries[1]->size(), 36u + name.size());
    EXPECT_EQ(b.entries[1]->blip()->dataSize(), 40u);
    EXPECT_EQ(b.entries[1]->blip()->rgbUid().bytes[0], 2);
    EXPECT_EQ(b.entries[2]->blip()->rgbUid().bytes[0], 3);

    // A drawing group that does not begin with a DggContainer has no blip store.
    Bytes other = dgg;
    other[2] = 0x05; // 0xF005
    Book none(concat({bof(), record(BIFFRecord::MSODRAWINGGROUP, other), eof()}));
    none.parse();
    EXPECT_TRUE(none.entries.empty());
}

TEST(BIFFDrawing, EmbeddedPDFObjectsAndTheirBlips)
{
    // Three objects: a PDF shown as its content, a PDF shown as an icon, a Word document.
    const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), pictureShape(1026, 2), pictureShape(1027, 3)}));
    const Bytes sheet = sheetDrawing(drawing, {objRecord(0x1, "AcroExch.Document.7", 1),
                                                 objRecord(0x9, "AcroExch.Document.DC", 2),
                                                 objRecord(0x1, "Word.Document.8", 3)});
    Book b(concat({bof(), bof(), sheet, eof()}));
    const std::vector<BIFFRecord*> objects = b.at(2).objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(objects[0]->IsEmbeddedPDF());
    EXPECT_TRUE(objects[1]->IsEmbeddedPDF());
    EXPECT_FALSE(objects[2]->IsEmbeddedPDF());
    b.parse();
    EXPECT_EQ(b.ignore, (std::set<int>{1, 2}));
    EXPECT_TRUE(b.keep.empty());
}

TEST(BIFFDrawing, OBJSubrecordWalksStopAtTheRecordsEnd)
{
    // The picture formula claims more than the record holds; what follows is another OBJ
    // whose formula names a PDF: nothing of it may be read as this record's.
    Bytes liar = objRecord(0x1, "Word.Document.8", 1);
    const size_t fmla = 4 + 34;
    liar[fmla + 2] = 0xF0; // cb of ftPictFmla
    const Bytes stream = concat({bof(), liar, objRecord(0x1, "AcroExch.Document.7", 2), eof()});
    svtrtest::ScopedTempDir tmp;
    Book b(stream);
    EXPECT_FALSE(b.at(1).IsEmbeddedPDF());
    EXPECT_TRUE(b.at(2).IsEmbeddedPDF());
    OLEStorage storage;
    std::vector<std::wstring> names;
    b.at(1).flattenEO(storage, names); // never reaches the storage
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(b.at(1).flattened());
}

namespace {

// A compound file whose root holds the named storages, opened for reading.
std::string storagesFile(const svtrtest::ScopedTempDir& tmp, std::initializer_list<const wchar_t*> names)
{
    const std::string path = tmp.file("objects.xls");
    OLEStorage out;
    out.create(svstring(path.begin(), path.end()));
    for (const wchar_t* name : names) {
        IStorage* sub = nullptr;
        if (out.pWStorage()->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub) != 0)
            throw std::runtime_error("CreateStorage");
        IStream* s = nullptr;
        if (sub->CreateStream(L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s) != 0)
            throw std::runtime_error("CreateStream");
        releaseStream(s);
        sub->Release();
        delete sub;
    }
    out.commit();
    return path;
}

} // namespace

TEST(BIFFDrawing, FlatteningEmbeddedObjects)
{
    svtrtest::ScopedTempDir tmp;
    const std::string file = storagesFile(tmp, {L"MBD00000001", L"MBD00000002", L"MBD00000003", L"MBD00000004"});
    OLEStorage storage;
    storage.open(svstring(file.begin(), file.end()));
    const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), pictureShape(1026, 2), pictureShape(1027, 3),
                                                   pictureShape(1028, 4), pictureShape(1029, 5)}));
    const std::vector<Bytes> objs = {objRecord(0x1, "Word.Document.8", 1), objRecord(0x9, "Word.Document.8", 2),
                                     objRecord(0x1, "Package", 3), objRecord(0x1, "Petta.Document", 4),
                                     objRecord(0x1, "Word.Document.8", 5)};
    Book b(concat({bof(), bof(), sheetDrawing(drawing, objs), eof()}));
    b.parse();
    std::vector<std::wstring> names;
    for (const auto& r : b.book.records)
        r->flattenEO(storage, names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"MBD00000001"}));
    const std::vector<BIFFRecord*> objects = b.at(2).objects();
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_TRUE(objects[0]->flattened());
    for (size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(objects[i]->flattened()) << i;
    const int cut = static_cast<int>(objs[0].size()) - 4 - 38;
    EXPECT_EQ(b.at(2).sizeChangedBy(), cut);
    EXPECT_TRUE(b.at(2).optimized());
    const Bytes out = b.write();
    ASSERT_EQ(out.size() + static_cast<size_t>(cut), b.stream.input().size());
    // The flattened OBJ: 38 bytes, its first 34 as read, then an empty end subrecord.
    const Bytes& in = b.stream.input();
    const size_t at = static_cast<size_t>(objects[0]->headerOffset());
    EXPECT_EQ(out[at + 2], 38);
    EXPECT_TRUE(std::equal(out.begin() + at + 4, out.begin() + at + 38, in.begin() + at + 4));
    EXPECT_EQ(at32(out, at + 38), 0u);
    // Everything after it is the input moved by the cut.
    EXPECT_TRUE(std::equal(out.begin() + at + 42, out.end(), in.begin() + at + 42 + cut));
}

TEST(BIFFDrawing, AFlattenedOBJIsCutWhereItsPictureFormulaBegins)
{
    // No clipboard-format subrecord: the formula begins at 28, so the record keeps 32 bytes.
    svtrtest::ScopedTempDir tmp;
    const std::string file = storagesFile(tmp, {L"MBD00000007"});
    OLEStorage storage;
    storage.open(svstring(file.begin(), file.end()));
    Bytes obj = objRecord(0x1, "Word.Document.8", 7);
    obj.erase(obj.begin() + 4 + 22, obj.begin() + 4 + 28); // the 6-byte ftCf
    obj[2] = static_cast<unsigned char>(obj.size() - 4);
    Book b(concat({bof(), obj, eof()}));
    std::vector<std::wstring> names;
    b.at(1).flattenEO(storage, names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"MBD00000007"}));
    const Bytes out = b.write();
    const size_t at = bof().size();
    EXPECT_EQ(out[at + 2], 32);
    EXPECT_TRUE(std::equal(out.begin() + at + 4, out.begin() + at + 32, obj.begin() + 4));
    EXPECT_EQ(at32(out, at + 32), 0u);
}

namespace {

Bytes jpegEntry(unsigned int dataSize, unsigned char fill)
{
    const Bytes blip = concat({header8(0x46A0, 0xF01D, 17 + dataSize), Bytes(16, fill), Bytes{0xFF}, Bytes(dataSize, fill)});
    Bytes body = {5, 5};
    body = concat({body, Bytes(16, fill), le16s({0xFF})});
    put32(body, static_cast<uint32_t>(blip.size()));
    put32(body, 1);
    put32(body, 0);
    return atom(0xF007, concat({body, zeros(4), blip}), 5);
}

// A drawing group whose first JPEG blip holds dataSize picture bytes (and a second one, when
// asked, a small picture), padded with an atom to groupSize bytes of data.
Bytes drawingGroup(unsigned int groupSize, unsigned int dataSize, unsigned int second = 0)
{
    const Bytes store = second ? container(0xF001, {jpegEntry(dataSize, 7), jpegEntry(second, 8)})
                               : container(0xF001, {jpegEntry(dataSize, 7)});
    const unsigned int pad = groupSize - 8 - static_cast<unsigned int>(store.size()) - 8;
    return container(0xF000, {atom(0xF006, zeros(pad)), store});
}

// The data of a run of records, and their headers.
Bytes runOf(const Bytes& data, uint16_t first)
{
    Bytes out;
    size_t at = 0;
    uint16_t number = first;
    while (at < data.size()) {
        const size_t n = std::min<size_t>(8224, data.size() - at);
        out = concat({out, record(number, Bytes(data.begin() + at, data.begin() + at + n))});
        at += n;
        number = kCONTINUE;
    }
    return out;
}

void shrink(FileBlipStoreEntry* entry, unsigned int bytes)
{
    Blip* blip = entry->blip();
    TempFileOutputStream out(blip->firstCandidate());
    Bytes picture(bytes, 0x33);
    out.write(picture.data(), picture.size());
    out.close();
    UID uid;
    std::fill(std::begin(uid.bytes), std::end(uid.bytes), 9);
    blip->commit(entry, msoblipJPEG, true, uid);
}

} // namespace

TEST(BIFFDrawing, TheDrawingGroupIsRebuiltWhenABlipShrank)
{
    struct Case {
        const char* name;
        unsigned int groupSize, dataSize, newDataSize;
        std::vector<unsigned int> written; // record lengths of the rebuilt run
        int sizeDelta;
    } cases[] = {
        {"one record: 3000 picture bytes become 1000", 5000, 3000, 1000, {3000}, 2000},
        {"8224 + 8224 + 100 shrinking to 10000", 16548, 10000, 10000 - 6548, {8224, 1776}, 6552},
    };
    {
        SCOPED_TRACE("a joined group: the blip not re-encoded is copied from the joined data");
        const Bytes group = drawingGroup(16548, 10000, 500);
        Book b(concat({bof(), runOf(group, BIFFRecord::MSODRAWINGGROUP), eof()}));
        b.parse();
        ASSERT_EQ(b.entries.size(), 2u);
        shrink(b.entries[0], 10000 - 6548);
        const Bytes out = b.write();
        EXPECT_EQ(b.at(1).sizeChangedBy(), 6552);
        // The second blip's picture, as read, ends the blip store.
        const Bytes tail(group.end() - 500, group.end());
        const size_t end = out.size() - eof().size();
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.begin() + (end - 500)));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes group = drawingGroup(c.groupSize, c.dataSize);
        ASSERT_EQ(group.size(), c.groupSize);
        const Bytes stream = concat({bof(), runOf(group, BIFFRecord::MSODRAWINGGROUP), eof()});
        {
            SCOPED_TRACE("no blip re-encoded: copied as it was");
            Book b(stream);
            b.parse();
            EXPECT_TRUE(b.write() == stream);
            EXPECT_EQ(b.at(1).sizeChangedBy(), 0);
        }
        Book b(stream);
        b.parse();
        ASSERT_EQ(b.entries.size(), 1u);
        ASSERT_NE(b.entries[0]->blip(), nullptr);
        shrink(b.entries[0], c.newDataSize);
        const Bytes out = b.write();
        EXPECT_EQ(b.at(1).sizeChangedBy(), c.sizeDelta);
        EXPECT_EQ(static_cast<int>(stream.size() - out.size()), c.sizeDelta);
        // The run: the group's number first, CONTINUE after.
        size_t at = bof().size();
        Bytes data;
        for (size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_EQ(out[at] | (out[at + 1] << 8),
                      i == 0 ? static_cast<int>(BIFFRecord::MSODRAWINGGROUP) : static_cast<int>(kCONTINUE));
            const unsigned int length = out[at + 2] | (out[at + 3] << 8);
            EXPECT_EQ(length, c.written[i]);
            data.insert(data.end(), out.begin() + at + 4, out.begin() + at + 4 + length);
            at += 4 + length;
        }
        const unsigned int shrunk = c.dataSize - c.newDataSize;
        // DggContainer and BStoreContainer are shorter by what the picture lost; the BSE
        // holds the entry and the new blip.
        EXPECT_EQ(at32(data, 4), c.groupSize - 8 - shrunk);
        const size_t store = 8 + 8 + (c.groupSize - 8 - 8 - (c.dataSize + 25 + 36 + 8) - 8);
        EXPECT_EQ(at32(data, store + 4), c.dataSize + 25 + 36 + 8 - shrunk);
        EXPECT_EQ(at32(data, store + 12), 36 + 25 + c.newDataSize);
        EXPECT_EQ(data.size(), c.groupSize - shrunk);
    }
}

TEST(BIFFDrawing, ARebuiltBlipStoreKeepsNamesAndEntriesWithoutBlips)
{
    const Bytes dgg = threeEntryStore(storeName);
    const Bytes stream = concat({bof(), record(BIFFRecord::MSODRAWINGGROUP, dgg), eof()});
    Book b(stream);
    b.parse();
    ASSERT_NE(b.entries[1]->blip(), nullptr);
    shrink(b.entries[1], 10);
    const Bytes out = b.write();
    EXPECT_EQ(b.at(1).sizeChangedBy(), 30);
    ASSERT_EQ(out.size() + 30, stream.size());
    const Bytes data(out.begin() + bof().size() + 4, out.end() - eof().size());
    // The cRef 0 entry comes out as it was read, its blip with it.
    const size_t first = 8 + 24 + 8;
    const size_t firstLength = at32(dgg, first + 4);
    EXPECT_TRUE(std::equal(dgg.begin() + first, dgg.begin() + first + 8 + firstLength, data.begin() + first));
    // The named entry: its length counts the name, which stands between the entry and the
    // new blip.
    const size_t named = first + 8 + firstLength;
    EXPECT_EQ(at32(data, named + 4), 36 + storeName.size() + 25 + 10);
    EXPECT_TRUE(std::equal(storeName.begin(), storeName.end(), data.begin() + named + 8 + 36));
    EXPECT_EQ(data[named + 8 + 36 + storeName.size() + 2], 0x1D); // the blip record follows
    // The containers around it: 30 bytes shorter.
    EXPECT_EQ(at32(data, 4), at32(dgg, 4) - 30);
    EXPECT_EQ(at32(data, 8 + 24 + 4), at32(dgg, 8 + 24 + 4) - 30);
}

TEST(BIFFDrawing, DrawingsTheWalkCannotFollowAreCopiedAsRead)
{
    {
        SCOPED_TRACE("a first MSODRAWING of exactly 8224 bytes");
        // A picture whose table is padded so that the first record holds 8224 bytes.
        Bytes big = container(0xF004, {fsp(1025), opt({{0x4104, 1}}), atom(0xF122, zeros(8000)), clientAnchor(), clientData()});
        Bytes drawing = dgContainer(patriarchOf({big, pictureShape(1026, 2)}));
        const std::vector<size_t> ends = shapeEnds(drawing);
        Bytes first(drawing.begin(), drawing.begin() + ends[0]);
        const size_t pad = 8224 + 8 - first.size();
        // Grow the tertiary table so that the first shape ends at 8224 + 8 bytes: 8224 in the
        // MSODRAWING and 8 in a CONTINUE.
        big = container(0xF004, {fsp(1025), opt({{0x4104, 1}}), atom(0xF122, zeros(8000 + pad)), clientAnchor(), clientData()});
        drawing = dgContainer(patriarchOf({big, pictureShape(1026, 2)}));
        const size_t end0 = shapeEnds(drawing)[0];
        ASSERT_EQ(end0, 8232u);
        const Bytes stream = concat({bof(), bof(), record(kDRAWING, Bytes(drawing.begin(), drawing.begin() + 8224)),
                                     record(kCONTINUE, Bytes(drawing.begin() + 8224, drawing.begin() + end0)),
                                     plainObj(), record(kDRAWING, Bytes(drawing.begin() + end0, drawing.end())),
                                     plainObj(), eof()});
        Book b(stream);
        // The second MSODRAWING reads the rest of the drawing and absorbs its OBJ.
        EXPECT_EQ(b.numbers(), (std::vector<uint16_t>{BIFFRecord::BOF, BIFFRecord::BOF, kDRAWING, kOBJ, kDRAWING,
                                                      BIFFRecord::EOFRECORD}));
        b.parse();
        EXPECT_TRUE(b.at(2).writtenAsRead());
        EXPECT_TRUE(b.at(4).writtenAsRead()) << "the rest of that drawing cannot be patched either";
        EXPECT_EQ(b.keep, (std::set<int>{1, 2}));
        EXPECT_TRUE(b.write() == stream);
    }
    {
        SCOPED_TRACE("a continuation of 8224 bytes joined in mid-drawing");
        Bytes big = container(0xF004, {fsp(1026), opt({{0x4104, 2}}), atom(0xF122, zeros(8224 - 8 - 8 - 16 - 14 - 26 - 8 - 8 + 16)),
                                       clientAnchor(), clientData()});
        const Bytes drawing = dgContainer(patriarchOf({pictureShape(1025, 1), big}));
        const std::vector<size_t> ends = shapeEnds(drawing);
        ASSERT_EQ(ends[1] - ends[0], 8224u + 8);
        const Bytes stream = concat({bof(), bof(), record(kDRAWING, Bytes(drawing.begin(), drawing.begin() + ends[0])),
                                     plainObj(), record(kDRAWING, Bytes(drawing.begin() + ends[0], drawing.begin() + ends[0] + 8224)),
                                     record(kCONTINUE, Bytes(drawing.begin() + ends[0] + 8224, drawing.end())), plainObj(),
                                     eof()});
        Book b(stream);
        ASSERT_EQ(b.numbers(), (std::vector<uint16_t>{BIFFRecord::BOF, BIFFRecord::BOF, kDRAWING, kOBJ,
                                                      BIFFRecord::EOFRECORD}));
        b.parse();
        EXPECT_TRUE(b.at(2).writtenAsRead());
        EXPECT_EQ(b.keep, (std::set<int>{1, 2}));
        EXPECT_TRUE(b.write() == stream);
    }
    {
        SCOPED_TRACE("a table that could grow past 8224 bytes");
        const Bytes big = container(0xF004, {fsp(1025), opt({{0x4104, 1}}), atom(0xF122, zeros(8060)), clientAnchor(), clientData()});
        const Bytes drawing = dgContainer(patriarchOf({big}));
        ASSERT_LE(drawing.size(), 8223u);
        ASSERT_GT(drawing.size() + 24, 8224u);
        const Bytes stream = concat({bof(), bof(), sheetDrawing(drawing, {plainObj()}), eof()});
        Book b(stream);
        b.parse();
        EXPECT_TRUE(b.at(2).writtenAsRead());
        EXPECT_EQ(b.keep, (std::set<int>{1}));
        EXPECT_TRUE(b.write() == stream);
    }
}

namespace {

const _SPGRCONTAINER* innermostGroup(const DGCONTAINER& container)
{
    const _SPGRCONTAINER* best = nullptr;
    size_t bestDepth = 0;
    std::vector<std::pair<const _SPGRCONTAINER*, size_t>> pending;
    for (const _SPGRCONTAINER* g : container.groups)
        pending.emplace_back(g, 1);
    while (!pending.empty()) {
        const auto top = pending.back();
        pending.pop_back();
        if (top.second > bestDepth) {
            best = top.first;
            bestDepth = top.second;
        }
        for (const _SPGRCONTAINER* c : top.first->children)
            pending.emplace_back(c, top.second + 1);
    }
    return best;
}

} // namespace

TEST(BIFFDrawingFixture, CropsAddedInTheInnermostGroupGrowEveryContainerAroundThem)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes input = workbookStreamOf(svtrtest::testdataDir() + "/xls/shapes.xls", tmp);
    const WalkedStream before = walkStream(input);
    ASSERT_TRUE(before.consistent) << before.output;
    {
        SCOPED_TRACE("unchanged: byte for byte");
        Book b(input);
        b.parse();
        EXPECT_TRUE(b.write() == input);
    }
    Book b(input);
    b.parse();
    ASSERT_EQ(b.containers.size(), 1u);
    const _SPGRCONTAINER* nested = innermostGroup(*b.containers[0]);
    ASSERT_NE(nested, nullptr);
    // The patriarch, the outer group, the nested group: three levels of groups.
    ASSERT_EQ(b.containers[0]->groups.size(), 1u);
    ASSERT_EQ(b.containers[0]->groups[0]->children.size(), 1u);
    ASSERT_EQ(b.containers[0]->groups[0]->children[0]->children.size(), 1u);
    ASSERT_EQ(b.containers[0]->groups[0]->children[0]->children[0], nested);
    // A picture of the nested group gains two crop properties: 12 bytes.
    BIFFRecord* drawing = nullptr;
    Properties* picture = nullptr;
    for (const auto& r : b.book.records)
        for (Properties* shape : r->getProperties())
            if (!picture && shape->pid(Properties::pidPib)
                && std::count(nested->optOffsets.begin(), nested->optOffsets.end(), shape->getRecord()->bitOffset())) {
                picture = shape;
                drawing = r.get();
            }
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->pid(Properties::pidCropFromTop));
    ASSERT_FALSE(picture->pid(Properties::pidCropFromBottom));
    picture->crop(Properties::pidCropFromTop, 0.1);
    picture->crop(Properties::pidCropFromBottom, 0.2);
    ASSERT_TRUE(picture->modified());
    const RecordVector& records = drawing->drawingRecords();
    ASSERT_EQ(records.size(), before.drawing.size()) << "one record reads the whole drawing";
    const size_t optIndex = std::find(records.begin(), records.end(), picture->getRecord()) - records.begin();

    const Bytes output = b.write();
    EXPECT_EQ(drawing->sizeChangedBy(), -12);
    EXPECT_EQ(output.size(), input.size() + 12);
    const WalkedStream after = walkStream(output);
    EXPECT_TRUE(after.consistent) << after.output;

    // Every drawing record keeps its length but the table and the containers around it.
    ASSERT_EQ(after.drawing.size(), before.drawing.size());
    const std::set<size_t> grown = pathTo(before.drawing, optIndex);
    std::vector<unsigned int> grownTypes;
    for (size_t i : grown)
        grownTypes.push_back(before.drawing[i].type);
    // DgContainer, patriarch, outer group, nested group, the picture's SpContainer, its OPT.
    EXPECT_EQ(grownTypes, (std::vector<unsigned int>{0xF002, 0xF003, 0xF003, 0xF003, 0xF004, 0xF00B}));
    for (size_t i = 0; i < before.drawing.size(); ++i) {
        EXPECT_EQ(after.drawing[i].type, before.drawing[i].type) << i;
        EXPECT_EQ(after.drawing[i].length, before.drawing[i].length + (grown.count(i) ? 12 : 0)) << i;
    }
    // One BIFF record, the MSODRAWING holding the table, is 12 bytes longer.
    ASSERT_EQ(after.biff.size(), before.biff.size());
    int longer = 0;
    for (size_t i = 0; i < before.biff.size(); ++i) {
        EXPECT_EQ(after.biff[i].first, before.biff[i].first) << i;
        if (after.biff[i].second == before.biff[i].second + 12 && before.biff[i].first == BIFFRecord::MSODRAWING)
            ++longer;
        else
            EXPECT_EQ(after.biff[i].second, before.biff[i].second) << i;
    }
    EXPECT_EQ(longer, 1);
}

TEST(BIFFDrawingFixture, EmbeddedObjectsOfAnExcelWorkbookAreFlattenedUnlessShownAsIcons)
{
    const std::string file = svtrtest::corpusDir() + "/poi/WithEmbeddedObjects.xls";
    svtrtest::ScopedTempDir tmp;
    Book b(workbookStreamOf(file, tmp));
    b.parse();
    OLEStorage storage;
    storage.open(svstring(file.begin(), file.end()));
    std::vector<std::wstring> names;
    for (const auto& r : b.book.records)
        r->flattenEO(storage, names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"MBD001805CA"}));
    std::vector<BIFFRecord*> objects;
    for (const auto& r : b.book.records) {
        const std::vector<BIFFRecord*> absorbed = r->objects();
        objects.insert(objects.end(), absorbed.begin(), absorbed.end());
    }
    ASSERT_EQ(objects.size(), 2u);
    const Bytes output = b.write();
    const WalkedStream after = walkStream(output);
    EXPECT_TRUE(after.consistent) << after.output;
    std::vector<unsigned int> objLengths;
    for (const auto& r : after.biff)
        if (r.first == BIFFRecord::OBJ)
            objLengths.push_back(r.second);
    // The icon (MBD001805CB, flags 0x9) first, then the content (MBD001805CA, flags 0x1).
    EXPECT_EQ(objLengths, (std::vector<unsigned int>{78, 38}));
    EXPECT_FALSE(objects[0]->flattened());
    EXPECT_TRUE(objects[1]->flattened());
    EXPECT_EQ(output.size() + 40, b.stream.input().size());
}

TEST(BIFFDrawingFixture, CorpusDrawingsStayWholeWhenEveryPictureTableGrows)
{
    // Every workbook of the corpus, with a crop added to every picture shape that may change:
    // the written drawings must still add up, and what is copied as read must stay as it was.
    int count = 0, changed = 0;
    for (const std::string& file : corpusWorkbooks()) {
        SCOPED_TRACE(file);
        svtrtest::ScopedTempDir tmp;
        const Bytes input = workbookStreamOf(file, tmp);
        if (!walkStream(input).consistent)
            continue; // a drawing that does not add up as read says nothing about the rewrite
        ++count;
        Book b(input);
        b.parse();
        int grown = 0;
        for (const auto& r : b.book.records) {
            if (r->writtenAsRead())
                continue;
            for (Properties* shape : r->getProperties())
                if (shape->pid(Properties::pidPib) && !shape->pid(Properties::pidCropFromLeft)) {
                    shape->crop(Properties::pidCropFromLeft, 0.125);
                    grown += 6;
                }
        }
        changed += grown != 0;
        const Bytes output = b.write();
        EXPECT_EQ(output.size(), input.size() + grown);
        const WalkedStream after = walkStream(output);
        EXPECT_TRUE(after.consistent) << after.output;
    }
    EXPECT_GT(count, 0);
    EXPECT_GT(changed, 0);
}
