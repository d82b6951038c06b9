// Inline pictures and data runs over hand-built "WordDocument" and "Data" streams in memory: the
// displayed size from dxaGoal/dyaGoal and mx/my, blocks that reach past "Data" left behind, a
// named blip store entry, and the rebuilt block checked by a walk of its own.
#include "DocBytes.h"
#include "RecordBytes.h"

#include "doc/CharacterPropertyExceptions.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "drawing/Properties.h"
#include "foundation/Exception.h"
#include "storage/StreamPair.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using drawingtest::atom;
using drawingtest::Bytes;
using drawingtest::container;
using drawingtest::fopte;
using drawingtest::le32;
using drawingtest::opt;

namespace {

const uint16_t cbHeader = 68;

Bytes jpegBlip(unsigned n)
{
    Bytes body;
    for (int i = 0; i < 16; ++i)
        body.push_back(static_cast<unsigned char>(0x30 + i));
    body.push_back(0xFF);
    for (unsigned i = 0; i < n; ++i)
        body.push_back(static_cast<unsigned char>(i * 5));
    return atom(0xF01D, body, 0x46A, 0);
}

// The shape container of an inline picture showing blip 1 (with a client anchor, which a
// picture read without anchor tables passes over).
Bytes shapeContainer()
{
    return container(0xF004, {atom(0xF00A, le32({1025, 0xA00})), opt({fopte(260, 1, false, true)}),
                              atom(0xF010, le32({0}))});
}

// A BSE record (with an optional name) followed by its BLIP.
Bytes bseWithBlip(const Bytes& blip, const Bytes& name = Bytes())
{
    // foDelay: where the shape container of a block at 12 begins (what the rebuild writes).
    Bytes body = drawingtest::fbseBody(5, 5, static_cast<uint32_t>(blip.size()), 1, 12 + cbHeader,
                                       static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    Bytes out = drawingtest::header(2, 5, 0xF007, static_cast<uint32_t>(body.size() + blip.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), blip.begin(), blip.end());
    return out;
}

// A PICF header of cbHeader bytes for a block of lcb bytes.
Bytes picf(uint32_t lcb, int16_t dxaGoal, int16_t dyaGoal, uint16_t mx, uint16_t my)
{
    Bytes h(cbHeader, 0);
    doctest::set32(h, 0, lcb);
    h[4] = static_cast<unsigned char>(cbHeader);
    h[28] = static_cast<unsigned char>(dxaGoal);
    h[29] = static_cast<unsigned char>(static_cast<uint16_t>(dxaGoal) >> 8);
    h[30] = static_cast<unsigned char>(dyaGoal);
    h[31] = static_cast<unsigned char>(static_cast<uint16_t>(dyaGoal) >> 8);
    h[32] = static_cast<unsigned char>(mx);
    h[33] = static_cast<unsigned char>(mx >> 8);
    h[34] = static_cast<unsigned char>(my);
    h[35] = static_cast<unsigned char>(my >> 8);
    for (size_t i = 36; i < h.size(); ++i)
        h[i] = static_cast<unsigned char>(0xC0 + i);
    return h;
}

// A picture block: header, shape container, BSE and BLIP, then `tail` bytes inside the block.
Bytes pictureBlock(int16_t dxaGoal, int16_t dyaGoal, uint16_t mx, uint16_t my, const Bytes& tail = Bytes(),
                   const Bytes& name = Bytes())
{
    const Bytes body = drawingtest::concat({shapeContainer(), bseWithBlip(jpegBlip(50), name), tail});
    return drawingtest::concat({picf(static_cast<uint32_t>(cbHeader + body.size()), dxaGoal, dyaGoal, mx, my), body});
}

// "WordDocument" with one CHPX behind its text: sprmCPicLocation(location), then, for a data
// run, sprmCFData; the CHPX's position and the operand's offset are kept.
struct Doc {
    Doc(const Bytes& dataBytes, uint32_t location, bool dataRun = false)
        : mainBytes(doctest::FibSpec().build()), data(dataBytes)
    {
        chpx = static_cast<uint32_t>(mainBytes.size());
        Bytes sprms = {0x03, 0x6A};
        drawingtest::put32(sprms, location);
        if (dataRun)
            sprms.insert(sprms.end(), {0x06, 0x08, 0x01});
        mainBytes.push_back(static_cast<unsigned char>(sprms.size()));
        mainBytes.insert(mainBytes.end(), sprms.begin(), sprms.end());
        locationOffset = chpx + 3;
        mainPair.reset(new MemoryStreamPair(mainBytes));
        dataPair.reset(new MemoryStreamPair(data));
        main.reset(new MainStream(*mainPair));
        dataStream.reset(new DataStream(*dataPair));
    }
    std::unique_ptr<CharacterPropertyExceptions> run(bool drawn = false)
    {
        return std::unique_ptr<CharacterPropertyExceptions>(
            new CharacterPropertyExceptions(main.get(), dataStream.get(), static_cast<int>(chpx), drawn, nullptr));
    }
    uint32_t writtenLocation() const { return doctest::at32(mainPair->output(), locationOffset); }

    Bytes mainBytes;
    Bytes data;
    uint32_t chpx;
    uint32_t locationOffset;
    std::unique_ptr<MemoryStreamPair> mainPair;
    std::unique_ptr<MemoryStreamPair> dataPair;
    std::unique_ptr<MainStream> main;
    std::unique_ptr<DataStream> dataStream;
};

} // namespace

TEST(InlinePicture, AnchoredAtTheGoalSizeScaledByMxAndMy)
{
    struct Case {
        int16_t dxa, dya;
        uint16_t mx, my;
        MSORECT expected;
    } const cases[] = {
        {2880, 2000, 500, 0, {0, 0, 1440, 2000}},
        {1500, 2000, 667, 1000, {0, 0, 1000, 2000}},   // 1000.5 truncated
        {-1001, 300, 333, 500, {0, 0, -333, 150}},     // toward zero
        {4320, 3240, 0, 0, {0, 0, 4320, 3240}},
    };
    for (const Case& c : cases) {
        Doc doc(pictureBlock(c.dxa, c.dya, c.mx, c.my), 0);
        auto run = doc.run();
        EXPECT_TRUE(run->isPicture());
        EXPECT_FALSE(run->drawnObject());
        ASSERT_EQ(1u, run->shapes().size());
        EXPECT_EQ(c.expected, run->shapes()[0]->anchor()) << c.dxa << " x " << c.mx;
        // The shape is attached to the picture's blip.
        ASSERT_EQ(1u, run->pBlip()->propertiesPointers().size());
        EXPECT_EQ(msoblipJPEG, run->pfbse()->type());
    }
}

TEST(InlinePicture, BlocksReachingPastDataAreNotCarried)
{
    struct Case {
        const char* name;
        Bytes data;
        uint32_t location;
        bool dataRun;
    };
    Bytes picture = pictureBlock(1440, 1440, 0, 0);
    Bytes longDrawn = picture;
    doctest::set32(longDrawn, 0, static_cast<uint32_t>(picture.size() + 1));
    // A data run whose length wraps the 32-bit range from its location.
    Bytes wrapping(64, 0);
    doctest::set32(wrapping, 32, 0xFFFFFFF0u);
    Bytes shortData(16, 0);
    doctest::set32(shortData, 0, 17);
    // A block without shape container, its lcb one byte past the end.
    Bytes noContainer(100, 0);
    doctest::set32(noContainer, 0, 101);
    noContainer[4] = 68;
    const Case cases[] = {{"data run wrapping", wrapping, 32, true},
                          {"data run one past", shortData, 0, true},
                          {"picture without container", noContainer, 0, false}};
    for (const Case& c : cases) {
        Doc doc(c.data, c.location, c.dataRun);
        auto run = doc.run();
        EXPECT_FALSE(run->isPicture()) << c.name;
        EXPECT_FALSE(run->dataValid()) << c.name;
        run->write(*doc.dataPair);
        EXPECT_TRUE(doc.dataPair->output().empty()) << c.name;
    }
    {
        // A drawn picture whose lcb reaches one byte past "Data".
        Doc doc(longDrawn, 0);
        auto run = doc.run(true);
        EXPECT_FALSE(run->isPicture());
        run->write(*doc.dataPair);
        EXPECT_TRUE(doc.dataPair->output().empty());
    }
    {
        // The same blocks when they fit are carried whole.
        Bytes fits = shortData;
        fits.push_back(0x5A);
        Doc doc(drawingtest::concat({Bytes(8, 0xEE), fits}), 8, true);
        doc.dataPair->write("12345", 5);
        auto run = doc.run();
        EXPECT_TRUE(run->dataValid());
        run->write(*doc.dataPair);
        EXPECT_EQ(5u, doc.writtenLocation());
        EXPECT_EQ(drawingtest::concat({Bytes({'1', '2', '3', '4', '5'}), fits}), doc.dataPair->output());
    }
}

namespace {

// Walks a rebuilt block on its own: header, shape container, BSE record with its body and
// BLIP; returns what it found.
struct Walked {
    uint32_t lcb, container, bseLength, entryBody, blipLength;
    Bytes name, tail;
};

Walked walkBlock(const Bytes& out, uint32_t at)
{
    Walked w;
    w.lcb = doctest::at32(out, at);
    const uint16_t cb = static_cast<uint16_t>(out[at + 4] | (out[at + 5] << 8));
    uint32_t pos = at + cb;
    EXPECT_EQ(0xF004, out[pos + 2] | (out[pos + 3] << 8));
    w.container = 8 + doctest::at32(out, pos + 4);
    pos += w.container;
    EXPECT_EQ(0xF007, out[pos + 2] | (out[pos + 3] << 8));
    w.bseLength = doctest::at32(out, pos + 4);
    const uint32_t body = pos + 8;
    const uint8_t cbName = out[body + 33];
    w.entryBody = 36 + cbName;
    w.name.assign(out.begin() + body + 36, out.begin() + body + 36 + cbName);
    const uint32_t blip = body + w.entryBody;
    EXPECT_EQ(0xF01D, out[blip + 2] | (out[blip + 3] << 8));
    w.blipLength = 8 + doctest::at32(out, blip + 4);
    const uint32_t end = blip + w.blipLength;
    w.tail.assign(out.begin() + end, out.begin() + at + w.lcb);
    return w;
}

} // namespace

TEST(InlinePicture, RebuiltBlockKeepsNameAndTail)
{
    struct Case {
        const char* name;
        Bytes tail;
        Bytes entryName;
    } const cases[] = {
        {"plain", {}, {}},
        {"bytes behind the BLIP", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        {"named entry", {}, {'p', 0, 'i', 0, 'c', 0}},
        {"named entry with tail", {0xAB, 0xCD}, {'x', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes block = pictureBlock(2880, 1440, 0, 0, c.tail, c.entryName);
        Doc doc(drawingtest::concat({Bytes(12, 0x11), block}), 12);
        auto run = doc.run();
        ASSERT_TRUE(run->isPicture()) << c.name;
        EXPECT_EQ(36u + c.entryName.size(), run->pfbse()->size()) << c.name;
        EXPECT_EQ(jpegBlip(50).size(), run->pBlip()->size()) << c.name << ": the BLIP is read behind the name";
        doc.dataPair->write("0123456789ab", 12);
        run->write(*doc.dataPair);
        const Bytes& out = doc.dataPair->output();
        EXPECT_EQ(12u, doc.writtenLocation()) << c.name;
        const Walked w = walkBlock(out, 12);
        EXPECT_EQ(cbHeader + w.container + 8 + w.bseLength + c.tail.size(), w.lcb) << c.name;
        EXPECT_EQ(w.entryBody + w.blipLength, w.bseLength) << c.name;
        EXPECT_EQ(c.entryName, w.name) << c.name;
        EXPECT_EQ(c.tail, w.tail) << c.name;
        EXPECT_EQ(12u + w.lcb, out.size()) << c.name;
        // Unchanged and written at its old place, the block is written back as it was read.
        EXPECT_EQ(block, Bytes(out.begin() + 12, out.end())) << c.name;
    }
}

TEST(InlinePicture, DrawnAndObjectRuns)
{
    {
        // A drawn picture is read as far as its head and copied whole.
        const Bytes block = pictureBlock(100, 100, 0, 0);
        Doc doc(block, 0);
        auto run = doc.run(true);
        EXPECT_TRUE(run->isPicture());
        EXPECT_TRUE(run->drawnObject());
        EXPECT_TRUE(run->shapes().empty());
        run->write(*doc.dataPair);
        EXPECT_EQ(block, doc.dataPair->output());
    }
    {
        // An object run: sprmCFOle2 names the object; nothing is read from "Data" or written.
        Doc doc(Bytes(), 0);
        Bytes sprms = {0x0A, 0x08, 0x01, 0x03, 0x6A};
        drawingtest::put32(sprms, 1307178611u);
        Bytes main = doc.mainBytes;
        const int chpx = static_cast<int>(main.size());
        main.push_back(static_cast<unsigned char>(sprms.size()));
        main.insert(main.end(), sprms.begin(), sprms.end());
        MemoryStreamPair pair(main);
        MainStream stream(pair);
        CharacterPropertyExceptions object(&stream, chpx);
        EXPECT_TRUE(object.isOLE());
        EXPECT_EQ(1307178611, object.eostreamID());
        std::vector<int> ids;
        object.eostreamID(ids);
        EXPECT_EQ(std::vector<int>({1307178611}), ids);
    }
}

TEST(InlinePicture, ShapeContainerChildReachingPastItFails)
{
    // The client anchor's length reaches 4 bytes past its shape container.
    Bytes block = pictureBlock(100, 100, 0, 0);
    const size_t anchor = cbHeader + 8 + 16 + 8 + 6;
    ASSERT_EQ(0xF010, block[anchor + 2] | (block[anchor + 3] << 8));
    doctest::set32(block, anchor + 4, doctest::at32(block, anchor + 4) + 4);
    Doc doc(block, 0);
    try {
        doc.run();
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        const svstring d = e.description();
        EXPECT_NE(svstring::npos, d.find(L"Container length overrun")) << std::string(d.begin(), d.end());
    }
}
