/*
 * Checks the contracts of SVRectangle's edges, sv_scoped_ptr's single deletion, and the bounded
 * swprintf_s and sprintf_s helpers. Counted records destructor calls in a static counter that the
 * test resets before use.
 */
#include "foundation/Compatibility.h"
#include "foundation/SVRectangle.h"
#include "foundation/sv_scoped_ptr.h"

#include <gtest/gtest.h>

using namespace svtrengine;

namespace {

TEST(SVRectangle, EmptyMeansAllEdgesZeroNotZeroArea)
{
    SVRectangle<double> crop;
    EXPECT_TRUE(crop.empty());
    // Setting one edge makes the rectangle non-empty, even though its area stays zero.
    crop.y2(0.25);
    EXPECT_FALSE(crop.empty());
    crop.y2(0);
    EXPECT_TRUE(crop.empty());
    // Width and height are zero, but the x edges are not, so this rectangle is not empty.
    EXPECT_FALSE(SVRectangle<int>(5, 0, 5, 0).empty());
}

TEST(SVRectangle, WidthAndHeightMoveTheFarEdges)
{
    SVRectangle<int> r(10, 20, 30, 60);
    EXPECT_EQ(r.width(), 20);
    EXPECT_EQ(r.height(), 40);
    // Setting the width keeps x1 and moves x2 to x1 + 5 = 15. The height works the same way with
    // y2.
    r.width(5);
    r.height(1);
    EXPECT_EQ(r.x2(), 15);
    EXPECT_EQ(r.y2(), 21);
    EXPECT_EQ(r.x1(), 10);
}

struct Counted {
    static int deleted;
    virtual ~Counted() { ++deleted; }
};
int Counted::deleted = 0;

TEST(SvScopedPtr, OwnsAndDeletesOnce)
{
    Counted::deleted = 0;
    {
        sv_scoped_ptr<Counted> empty(nullptr);
        EXPECT_FALSE(empty);
    }
    EXPECT_EQ(Counted::deleted, 0);
    {
        sv_scoped_ptr<Counted> p(new Counted);
        EXPECT_TRUE(p);
        // reset deletes the first object at once, and the end of the scope deletes the second, for
        // a total of 2.
        p.reset(new Counted);
        EXPECT_EQ(Counted::deleted, 1);
    }
    EXPECT_EQ(Counted::deleted, 2);
}

TEST(Swprintf, BoundedByTheArray)
{
    wchar_t buffer[4];
    EXPECT_EQ(swprintf_s(buffer, L"%d", 123), 3);
    EXPECT_EQ(svstring(buffer), L"123");
    // 1234 needs 5 wide characters with its terminator, but the array holds 4, so the result is
    // negative.
    EXPECT_LT(swprintf_s(buffer, L"%d", 1234), 0);

    char narrow[4];
    EXPECT_EQ(sprintf_s(narrow, "%d", 123), 3);
    EXPECT_STREQ(narrow, "123");
    // The narrow form returns -1 and leaves an empty string rather than a cut-off number.
    EXPECT_EQ(sprintf_s(narrow, "%d", 1234), -1);
    EXPECT_STREQ(narrow, "");
}

} // namespace
