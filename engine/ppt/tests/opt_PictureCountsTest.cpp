// How the pictures of a 97-2003 presentation fared: one count per picture of the blip
// store, under the command line's settings, however many entries show it.
#include "opt_Support.h"
#include "w_TestSettings.h"

#include "ppt/PowerPointPresentation.h"

#include <gtest/gtest.h>

using namespace svtrengine;

namespace {

unsigned int total(const PictureCounts& c)
{
    return c.optimized + c.skipped + c.unchanged;
}

TEST(PresentationPictureCounts, OneOutcomeForEachPicture)
{
    // counted.ppt: a photo shown small, a 24 x 16 picture, a grainy JPEG shown larger than it is.
    PowerPointPresentation ppt(ppttest::wide(svtrtest::testdataDir() + "/stats/counted.ppt"), L"");
    ASSERT_TRUE(ppt.usable());
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    ASSERT_TRUE(ppt.optimize(&settings, &progress));
    const PictureCounts counts = ppt.pictureCounts();
    EXPECT_EQ(1u, counts.optimized);
    EXPECT_EQ(1u, counts.skipped);
    EXPECT_EQ(1u, counts.unchanged);
}

TEST(PresentationPictureCounts, APictureSharedByTwoEntriesCountsOnce)
{
    opttest::OpenedPresentation p(svtrtest::testdataDir() + "/ppt/opt/pictures.ppt");
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    {
        opttest::OpenedPresentation alone(svtrtest::testdataDir() + "/ppt/opt/pictures.ppt");
        ASSERT_TRUE(alone.document->optimize(alone.pictures.get(), &settings, &progress));
        EXPECT_EQ(9u, total(alone.document->pictureCounts()));
    }
    // The third entry made to show the first entry's picture: the third picture is shown by none.
    p.document->fbsePointers()[2]->blip(p.blip(1));
    ASSERT_TRUE(p.document->optimize(p.pictures.get(), &settings, &progress));
    EXPECT_EQ(8u, total(p.document->pictureCounts()));
}

} // namespace
