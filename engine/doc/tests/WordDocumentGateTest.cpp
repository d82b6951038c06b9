// The document's construction over compound files the test writes: which documents are parsed
// (plain ones: not encrypted, not fast-saved, last saved by Word) and which are kept as they
// are, the old-version refusal, the choice of the table stream, a missing one failing with
// nothing left allocated (the sanitizer build reports a leak), and property pages read once
// however many bin-table entries name them.
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "TestSupport.h"
#include "WordDocumentAccess.h"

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

TEST(WordDocumentGate, APageNamedByManyBinTableEntriesIsReadOnce)
{
    svtrtest::ScopedTempDir dir;
    // A character page (3) and a paragraph page (4), each of one run without properties; the
    // bin tables name the character page 1000 times, the paragraph page twice between others.
    FibSpec spec;
    spec.fcLcb.assign(2u * spec.pairs, 0);
    spec.fcLcb[63] = 2; // the DOP, at the table's start
    Bytes table(64, 0);
    auto binTable = [&table](int word, const std::vector<uint32_t>& pages, FibSpec& fib) {
        fib.fcLcb[static_cast<size_t>(word)] = static_cast<uint32_t>(table.size());
        for (size_t i = 0; i <= pages.size(); ++i)
            put32(table, static_cast<uint32_t>(0x400 + i));
        for (uint32_t page : pages)
            put32(table, page);
        fib.fcLcb[static_cast<size_t>(word) + 1] = static_cast<uint32_t>(8 * pages.size() + 4);
    };
    binTable(24, std::vector<uint32_t>(1000, 3), spec);
    binTable(26, {4, 4, 4}, spec);
    Bytes main = spec.build();
    main[0x24] = static_cast<unsigned char>(wordMagic);
    main[0x25] = static_cast<unsigned char>(wordMagic >> 8);
    main.resize(5 * 512, 0);
    for (const uint32_t page : {3u, 4u}) {
        set32(main, page * 512, spec.fcMin());
        set32(main, page * 512 + 4, spec.fcMin() + 1);
        main[page * 512 + 511] = 1;
    }
    const std::string path = dir.file("repeated.doc");
    buildCompoundFile(path, {{L"WordDocument", main}, {L"0Table", table}, {L"Data", Bytes(8, 1)}});

    WordDocumentTestAccess doc(path, dir.file("out.doc"));
    doc.parse();
    ASSERT_EQ(1u, doc.documentCharacterPages().size());
    EXPECT_EQ(1, doc.documentCharacterPages()[0]->crun());
    ASSERT_EQ(1u, doc.documentParagraphPages().size());
    EXPECT_EQ(1, doc.documentParagraphPages()[0]->crun());
}
