// The stacking rule: which objects must stay objects because they lie above, and overlap, an
// embedded package of their worksheet or an object that stays.
#include "XlsxTestSupport.h"

#include "xlsx/XLSX_ZOrderCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace svtrengine;
using xlsxtest::wide;

namespace {

// Tests of XLSX_ZOrderCheck::ZOrderCheck, which sets keepUnflattened on objects that lie above and
// touch an embedded package on their sheet, or above and touching an object already marked. Each
// case builds package records (z order, sheet, rectangle) and object records (sheet, elementIndex
// as stacking position, shape rectangle, prior mark), runs the rule over the sheet list and
// compares the marks. Rectangles that share only an edge or a corner count as overlapping. An
// equal position does not count as above. Marks pass upward through chains but never downward or
// onto another sheet, and sheets missing from the list are not checked.
typedef SVRectangle<double> Rect;

struct Obj {
    const char* sheet;
    int index;
    Rect rect;
    // Seeds keepUnflattened before the rule runs; a seeded object marks objects above it just as a
    // package does.
    bool markedBefore;
};

struct Pkg {
    const char* sheet;
    // Compared with an object's index: the object must be strictly greater to lie above the
    // package.
    int z;
    Rect rect;
};

struct Case {
    const char* name;
    std::vector<Pkg> packages;
    std::vector<Obj> objects;
    std::vector<bool> expected;
};

const char* const S1 = "xl/worksheets/sheet1.xml";
const char* const S2 = "xl/worksheets/sheet2.xml";

TEST(ZOrderCheckTest, MarksObjectsAboveWhatStays)
{
    // The package covers 0..2 on both axes, so an object starting at 2 touches it and one starting
    // at 2.5 does not.
    const Rect pkg(0, 0, 2, 2);
    const Case cases[] = {
        {"above an overlapping package", {{S1, 0, pkg}}, {{S1, 1, Rect(1, 1, 3, 3), false}}, {true}},
        {"below the package", {{S1, 1, pkg}}, {{S1, 0, Rect(1, 1, 3, 3), false}}, {false}},
        {"same position as the package", {{S1, 1, pkg}}, {{S1, 1, Rect(1, 1, 3, 3), false}}, {false}},
        {"apart from the package", {{S1, 0, pkg}}, {{S1, 1, Rect(2.5, 0, 4, 2), false}}, {false}},
        {"sharing an edge", {{S1, 0, pkg}}, {{S1, 1, Rect(2, 0, 4, 2), false}}, {true}},
        {"sharing a corner", {{S1, 0, pkg}}, {{S1, 1, Rect(2, 2, 4, 4), false}}, {true}},
        {"on another sheet", {{S1, 0, pkg}}, {{S2, 1, Rect(1, 1, 3, 3), false}}, {false}},
        {"no package on the sheet", {}, {{S1, 1, Rect(1, 1, 3, 3), false}, {S1, 2, Rect(1, 1, 3, 3), false}},
         {false, false}},
        // A over the package, B over A only, C over B only, D over nothing.
        {"a chain",
         {{S1, 0, pkg}},
         {{S1, 1, Rect(1, 1, 3, 3), false},
          {S1, 2, Rect(2.5, 2.5, 5, 5), false},
          {S1, 3, Rect(4.5, 4.5, 7, 7), false},
          {S1, 4, Rect(10, 10, 11, 11), false}},
         {true, true, true, false}},
        // A mark climbs within the sheet only, and only upward.
        {"a chain stops at the sheet",
         {{S1, 0, pkg}},
         {{S1, 1, Rect(1, 1, 3, 3), false}, {S2, 2, Rect(1, 1, 3, 3), false}},
         {true, false}},
        {"a lower overlapping object is not marked by a higher one",
         {{S1, 2, pkg}},
         {{S1, 1, Rect(1, 1, 3, 3), false}, {S1, 3, Rect(1, 1, 3, 3), false}},
         {false, true}},
        {"marked before the rule runs",
         {},
         {{S1, 0, Rect(0, 0, 1, 1), true}, {S1, 1, Rect(0.5, 0.5, 2, 2), false}, {S1, 2, Rect(3, 3, 4, 4), false}},
         {true, true, false}},
        {"a package on the second sheet",
         {{S2, 0, pkg}},
         {{S1, 1, Rect(1, 1, 3, 3), false}, {S2, 1, Rect(1, 1, 3, 3), false}, {S2, 2, Rect(2.5, 2.5, 3, 3), false}},
         {false, true, true}},
    };
    const std::vector<svstring> sheets = {wide(S1), wide(S2)};
    for (const Case& c : cases) {
        std::vector<NestedZorderInfo> packages;
        for (const Pkg& p : c.packages) {
            NestedZorderInfo info;
            info.zOrder = p.z;
            info.sheetPath = wide(p.sheet);
            info.rect = p.rect;
            packages.push_back(info);
        }
        std::vector<OOEmbeddedInfo> objects;
        for (const Obj& o : c.objects) {
            OOEmbeddedInfo object;
            object.containerPartPath = wide(o.sheet);
            object.elementIndex = o.index;
            object.shapeRect = o.rect;
            object.keepUnflattened = o.markedBefore;
            objects.push_back(object);
        }
        // The rule edits the objects in place through the pointer; packages and the sheet list are
        // read only.
        XLSX_ZOrderCheck::ZOrderCheck(sheets, packages, &objects);
        ASSERT_EQ(c.expected.size(), objects.size()) << c.name;
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(c.expected[i], objects[i].keepUnflattened) << c.name << ", object " << i;
    }
}

TEST(ZOrderCheckTest, SheetsOutsideTheListAreLeftAlone)
{
    NestedZorderInfo package;
    package.zOrder = 0;
    package.sheetPath = wide(S2);
    package.rect = Rect(0, 0, 2, 2);
    OOEmbeddedInfo object;
    object.containerPartPath = wide(S2);
    object.elementIndex = 1;
    object.shapeRect = Rect(1, 1, 3, 3);
    std::vector<OOEmbeddedInfo> objects = {object};
    // Only sheet1 is listed, so the sheet2 package and object are not examined and the object
    // stays unmarked.
    XLSX_ZOrderCheck::ZOrderCheck({wide(S1)}, {package}, &objects);
    EXPECT_FALSE(objects[0].keepUnflattened);
}

} // namespace
