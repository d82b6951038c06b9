// Bug47731.doc of the shared corpus (four embedded Word documents, 8-bit text at 0x800): its
// character pages find the four objects at their field begins, and flattening rewrites only
// the four instructions and type bytes of output copies of its streams; an object marked as an
// icon (bit 0x40 of its ObjInfo, set with python3-olefile on a copy) keeps its field, and a
// field whose begin character is not where its table puts it stops all flattening.
#include "CompoundFiles.h"
#include "TestSupport.h"
#include "WordDocumentAccess.h"

#include "doc/CharacterPropertyExceptions.h"
#include "doc/PlcfFld.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace svtrengine;
using doctest::copyFile;
using doctest::patchCopy;
using doctest::streamOf;

namespace {

typedef std::vector<unsigned char> Bytes;

const int fieldBegins[] = {0x800, 0x81E, 0x83C, 0x85A};
const std::string instruction = " EMBED Word.Document.8 \\s ";

struct Flattened {
    bool result = false;
    Bytes mainIn, mainOut, tableIn, tableOut;
    std::vector<bool> flattened; // Flattened() of each field begin
    std::vector<uint32_t> fltPositions;
    std::vector<int> objectIds;
};

// Parses the copy, flattens into output copies of "WordDocument" and "1Table", and reads both
// back.
Flattened flatten(const std::string& input, const std::string& output)
{
    Flattened f;
    {
        WordDocumentTestAccess doc(input, output);
        EXPECT_TRUE(doc.openStreams());
        doc.parseChpx();
        doc.doc().create();
        doc.main()->write(doc.doc().oleStorage(), static_cast<unsigned int>(doc.main()->bytes().size()));
        doc.table()->write(doc.doc().oleStorage());
        PlcfFld fields(doc.main(), doc.table(), doc.pieces());
        for (const PlcfFld::FIELDINFO& field : fields.fields())
            if (field.flt == PlcfFld::fltEmbed)
                f.fltPositions.push_back(field.fltPosition);
        f.result = fields.FlattenEO(doc.pages(), 0);
        for (int fc : fieldBegins)
            f.flattened.push_back(fields.Flattened(fc));
        for (FKPCHPX* page : doc.pages())
            page->eostreamID(f.objectIds, fields);
        doc.doc().commit();
    }
    f.mainIn = streamOf(input, L"WordDocument");
    f.mainOut = streamOf(output, L"WordDocument");
    f.tableIn = streamOf(input, L"1Table");
    f.tableOut = streamOf(output, L"1Table");
    return f;
}

// The bytes of what, with the instructions at the given field begins (all 8-bit text) replaced
// and the given type bytes set to 43.
Bytes expectedMain(Bytes main, std::initializer_list<int> begins)
{
    const std::string skipIf = " SKIPIF 1 < 0" + std::string(13, ' ');
    for (int fc : begins)
        std::copy(skipIf.begin(), skipIf.end(), main.begin() + fc + 1);
    return main;
}

} // namespace

TEST(CorpusFlatten, Bug47731ObjectsAndFields)
{
    const std::string original = svtrtest::corpusDir() + "/poi/Bug47731.doc";
    ASSERT_TRUE(svtrtest::fileExists(original)) << original;
    svtrtest::ScopedTempDir dir;

    {
        const std::string copy = dir.file("plain.doc");
        copyFile(original, copy);
        WordDocumentTestAccess doc(copy);
        ASSERT_TRUE(doc.openStreams());
        doc.parseChpx();
        std::vector<int> begins;
        std::vector<int> numbers;
        size_t pictures = 0;
        for (FKPCHPX* page : doc.pages()) {
            pictures += page->pictures().size();
            for (const FKPCHPX::EOStreams& object : page->objects()) {
                begins.push_back(object.fc);
                numbers.push_back(object.object->eostreamID());
                EXPECT_FALSE(object.icon);
                EXPECT_FALSE(object.package);
            }
        }
        EXPECT_EQ(std::vector<int>(std::begin(fieldBegins), std::end(fieldBegins)), begins);
        EXPECT_EQ(std::vector<int>({1307178611, 1307178755, 1307178844, 1307178926}), numbers);
        EXPECT_EQ(4u, pictures) << "each object's preview picture";
    }

    {
        // All four flattened: the instructions and type bytes change, nothing else.
        const std::string copy = dir.file("all.doc");
        copyFile(original, copy);
        const Flattened f = flatten(copy, dir.file("all-out.doc"));
        EXPECT_TRUE(f.result);
        EXPECT_EQ(std::vector<bool>(4, true), f.flattened);
        for (int fc : fieldBegins)
            ASSERT_EQ(instruction, std::string(f.mainIn.begin() + fc + 1, f.mainIn.begin() + fc + 27));
        EXPECT_EQ(expectedMain(f.mainIn, {0x800, 0x81E, 0x83C, 0x85A}), f.mainOut);
        ASSERT_EQ(4u, f.fltPositions.size());
        Bytes table = f.tableIn;
        for (uint32_t at : f.fltPositions) {
            EXPECT_EQ(58, table[at]);
            table[at] = 43;
        }
        EXPECT_EQ(table, f.tableOut);
        EXPECT_EQ(std::vector<int>({1307178611, 1307178755, 1307178844, 1307178926}), f.objectIds);
    }

    {
        // The second object shown as an icon: its field stays.
        const std::string copy = dir.file("icon.doc");
        copyFile(original, copy);
        patchCopy(copy, "ObjectPool/_1307178755/\x03ObjInfo", "b[0] |= 0x40");
        const Flattened f = flatten(copy, dir.file("icon-out.doc"));
        EXPECT_TRUE(f.result);
        EXPECT_EQ(std::vector<bool>({true, false, true, true}), f.flattened);
        EXPECT_EQ(expectedMain(f.mainIn, {0x800, 0x83C, 0x85A}), f.mainOut);
        Bytes table = f.tableIn;
        for (size_t i = 0; i < f.fltPositions.size(); ++i)
            if (i != 1)
                table[f.fltPositions[i]] = 43;
        EXPECT_EQ(table, f.tableOut);
        EXPECT_EQ(std::vector<int>({1307178611, 1307178844, 1307178926}), f.objectIds);
    }

    {
        // The third field's begin character moved off its place: nothing is written.
        const std::string copy = dir.file("off.doc");
        copyFile(original, copy);
        patchCopy(copy, "WordDocument", "b[0x83C] = 0x20; b[0x83D] = 0x13");
        const Flattened f = flatten(copy, dir.file("off-out.doc"));
        EXPECT_FALSE(f.result);
        EXPECT_EQ(std::vector<bool>(4, false), f.flattened);
        EXPECT_EQ(f.mainIn, f.mainOut);
        EXPECT_EQ(f.tableIn, f.tableOut);
        EXPECT_TRUE(f.objectIds.empty());
    }
}
