// The shared records: ownership of an embedded package's files and the written-picture lookup.
#include <algorithm>
#include <memory>

#include "OptimizeTestUtil.h"
#include "records/NestedInfo.h"
#include "records/PPTXOptimizedImageInfo.h"

namespace opttest {
namespace {

// Checks that neither file exists before its first write, that both survive while any copy of the
// shared pointer remains, and that both are gone once the last copy is reset.
TEST(RecordsTest, NestedInfoFilesGoWithTheLastSharedPointer) {
    std::shared_ptr<NestedInfo> info(new NestedInfo);
    ASSERT_NE(info->inputFile->name(), info->outputFile->name());
    for (TempFile* f : {info->inputFile.get(), info->outputFile.get()}) {
        EXPECT_FALSE(exists(f->name())) << "no file before its first writer";
        TempFileOutputStream out(f);
        out.write('x');
        out.close();
    }
    const svstring in = info->inputFile->name();
    const svstring out = info->outputFile->name();
    std::shared_ptr<NestedInfo> kept = info;
    info.reset();
    EXPECT_TRUE(exists(in));
    kept.reset();
    EXPECT_FALSE(exists(in));
    EXPECT_FALSE(exists(out));
}

TEST(RecordsTest, WrittenPictureFoundByExactPath) {
    // The two paths differ only in the case of one letter, so only a lookup that compares case can
    // tell them apart.
    std::vector<PPTXOptimizedImageInfo> written(2);
    written[0].imagePath = L"ppt/media/Image1.png";
    written[1].imagePath = L"ppt/media/image1.png";
    // The predicate matches only the exact string: index 0 is skipped and index 1 is found, while
    // the all-capitals path matches nothing and yields end.
    const auto found = std::find_if(written.begin(), written.end(), PPTXOptImageInfoIt(L"ppt/media/image1.png"));
    EXPECT_EQ(1, found - written.begin());
    EXPECT_EQ(written.end(), std::find_if(written.begin(), written.end(), PPTXOptImageInfoIt(L"ppt/media/IMAGE1.png")));
}

} // namespace
} // namespace opttest
