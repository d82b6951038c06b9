// Every Word document of the shared corpus through the drawing layer, the character pages and
// the field tables: each either reads, with every shape that names a valid blip attached to it,
// or fails with the engine's own exception.
#include "TestSupport.h"
#include "WordDocumentAccess.h"

#include "doc/CharacterPropertyExceptions.h"
#include "doc/PlcfFld.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <iostream>
#include <string>

using namespace svtrengine;

namespace {

std::vector<std::string> docFiles(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".doc") == 0)
            out.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(CorpusDrawing, EveryDocumentReadsOrFailsCleanly)
{
    const std::vector<std::string> files = docFiles(svtrtest::corpusDir() + "/poi");
    ASSERT_GE(files.size(), 5u) << "the corpus's Word documents";
    size_t withBlips = 0, withInline = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        try {
            WordDocumentTestAccess doc(path);
            if (!doc.openStreams() || doc.main()->encryptedFile() || doc.main()->complexFile())
                continue;
            doc.readDrawing();
            doc.shapeAddresses()->setAnchors(doc.fbse());
            doc.parseChpx();
            for (FKPCHPX* page : doc.pages()) {
                page->setAnchor(doc.fbse());
                for (CharacterPropertyExceptions* p : page->pictures())
                    if (p->isPicture() && !p->drawnObject())
                        ++withInline;
            }
            // Every shape that names a valid entry with a blip is attached to that blip.
            for (size_t i = 0; i < doc.fbse().size(); ++i) {
                const FileBlipStoreEntry* entry = doc.fbse()[i];
                if (!entry->valid() || entry->blip() == nullptr)
                    continue;
                ++withBlips;
                size_t naming = 0;
                for (Properties* shape : doc.properties())
                    if (shape->belongs(static_cast<int>(i + 1)))
                        ++naming;
                EXPECT_EQ(naming, entry->blip()->propertiesPointers().size()) << "entry " << i + 1;
            }
            if (!doc.pieces().empty())
                PlcfFld fields(doc.main(), doc.table(), doc.pieces());
        } catch (const Exception& e) {
            const svstring d = e.description();
            std::cerr << path << ": " << std::string(d.begin(), d.end()) << "\n";
        }
    }
    EXPECT_GT(withBlips, 0u);
    EXPECT_GT(withInline, 0u);
}
