// The document's construction over compound files the test writes: which documents are parsed
// (plain ones: not encrypted, not fast-saved, last saved by Word) and which are kept as they
// are, the old-version refusal, and the choice of the table stream, a missing one failing with
// nothing left allocated (the sanitizer build reports a leak).
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "TestSupport.h"

#include "doc/WordDocument.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace svtrengine;
using namespace doctest;

TEST(WordDocumentGate, PlainDocumentsAreParsedOthersKept)
{
    svtrtest::ScopedTempDir dir;
    struct Case {
        const char* name;
        Bytes main;
        bool parsed;
    };
    const std::vector<Case> cases = {
        {"plain", emptyMainStream(0xC1, wordMagic, 0, 0), true},
        {"oldest accepted version", emptyMainStream(0x69, wordMagic, 0, 0), true},
        {"encrypted", emptyMainStream(0xC1, wordMagic, 0, encryptedFlag), false},
        {"fast-saved", emptyMainStream(0xC1, wordMagic, complexFlag, 0), false},
        {"saved by another program", emptyMainStream(0xC1, 0x6C6F, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".doc");
        buildCompoundFile(path, {{L"WordDocument", c.main}, {L"0Table", Bytes(64, 0)}});
        WordDocument doc(wide(path), wide(dir.file("out.doc")));
        EXPECT_EQ(c.parsed, doc.parsed());
        EXPECT_FALSE(doc.dataCopiedWhole());
    }
}

TEST(WordDocumentGate, RefusalsAndTableChoice)
{
    svtrtest::ScopedTempDir dir;
    struct Case {
        const char* name;
        Bytes main;
        // The table streams and their sizes: one of a single byte is too short for the drawing
        // group header read first, so a parse that chose it would fail.
        std::vector<std::pair<svstring, size_t>> tables;
        const char* error; // null: parsed
    };
    const std::vector<Case> cases = {
        {"old version", emptyMainStream(0x68, wordMagic, 0, 0), {{L"0Table", 64}, {L"1Table", 64}}, "Old version"},
        {"0Table named, only 1Table", emptyMainStream(0xC1, wordMagic, 0, 0), {{L"1Table", 64}}, nullptr},
        {"1Table named, only 0Table", emptyMainStream(0xC1, wordMagic, 0, table1Flag), {{L"0Table", 64}},
         "Table stream not found"},
        {"no table", emptyMainStream(0xC1, wordMagic, 0, 0), {}, "Table stream not found"},
        {"1Table named, both", emptyMainStream(0xC1, wordMagic, 0, table1Flag), {{L"0Table", 1}, {L"1Table", 64}}, nullptr},
        {"0Table named, both", emptyMainStream(0xC1, wordMagic, 0, 0), {{L"0Table", 64}, {L"1Table", 1}}, nullptr},
        {"the named table unreadable", emptyMainStream(0xC1, wordMagic, 0, 0), {{L"0Table", 1}, {L"1Table", 64}},
         "reading 0 bytes from stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".doc");
        std::vector<std::pair<svstring, Bytes>> streams = {{L"WordDocument", c.main}, {L"Data", Bytes(8, 1)}};
        for (const auto& t : c.tables)
            streams.push_back({t.first, Bytes(t.second, 0)});
        buildCompoundFile(path, streams);
        if (c.error == nullptr) {
            WordDocument doc(wide(path), wide(dir.file("out.doc")));
            EXPECT_TRUE(doc.parsed());
            continue;
        }
        try {
            WordDocument doc(wide(path), wide(dir.file("out.doc")));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            const svstring d = e.description();
            EXPECT_NE(svstring::npos, d.find(wide(c.error))) << std::string(d.begin(), d.end());
            if (std::string(c.error) == "Old version") {
                EXPECT_NE(nullptr, dynamic_cast<const OldVersionException*>(&e));
            }
        }
    }
}
