// A real writer's file: LibreOffice's .ppt keeps its title, author and own user-defined
// property, gains the tag with its patched size, and still opens.
#include "../props_TagWrite.h"

#include "TestSupport.h"
#include "storage/CompoundSearch.h"

#include <gtest/gtest.h>

using namespace propstest;
using svtrengine::CompoundSearch;

namespace {

// Has LibreOffice turn a presentation fixture into a .ppt, writes the tag into that file, patches
// the tag with the final file size, then checks that the existing metadata survives and that
// LibreOffice still converts the result.
TEST(PropsUserDefined, LibreOfficePresentationKeepsItsPropertiesAndOpens)
{
    svtrtest::ScopedTempDir dir;
    // The same profile directory serves both conversions below.
    std::string profile = dir.path() + "/profile";
    std::string source = svtrtest::testdataDir() + "/storage/props/deck.fodp";
    svtrtest::CommandResult made = svtrtest::officeConvert(source, "ppt", dir.path(), profile);
    ASSERT_TRUE(svtrtest::fileExists(dir.file("deck.ppt"))) << made.output;

    std::string out = dir.file("tagged.ppt");
    TagWrite w = writeTag(dir.file("deck.ppt"), out);
    ASSERT_TRUE(w.written);
    // The written file's size is the value the patch stores at the tag's value offset and what
    // patchedTagLine expects to read back.
    std::uint64_t size = svtrtest::fileSize(out);
    CompoundSearch search(out);
    EXPECT_EQ(search.ReplaceFilesizeProperty(w.offset, size), CompoundSearch::Patched);
    EXPECT_TRUE(search.Close());

    std::string lines = readBack(out);
    // Each expected line is matched together with its newline, so a longer value that merely
    // starts with the same text does not count.
    for (const std::string& expected :
         {std::string("title=Props Title"), std::string("author=Props Author"), std::string("user:Reviewer=str:Ada"),
          patchedTagLine(size)})
        EXPECT_NE(lines.find(expected + "\n"), std::string::npos) << expected << "\n" << lines;

    // A second conversion, to PDF, shows the patched file still opens.
    svtrtest::CommandResult opened = svtrtest::officeConvert(out, "pdf", dir.path() + "/pdf", profile);
    EXPECT_TRUE(svtrtest::fileExists(dir.path() + "/pdf/tagged.pdf")) << opened.output;
}

} // namespace
