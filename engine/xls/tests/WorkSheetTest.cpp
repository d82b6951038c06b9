/*
 * Checks that a new worksheet reports a default column width of 8 and a default row height of 255
 * until each is set, and keeps its index. It also checks that deleting a drawing container frees
 * groups nested 10000 levels deep without running out of stack.
 */
#include "xls/DGCONTAINER.h"
#include "xls/WorkSheet.h"

#include <gtest/gtest.h>

using namespace svtrengine;

TEST(WorkSheet, NewSheetAnswersEightCharactersAnd255TwipsUntilSet)
{
    WorkSheet sheet(2);
    // Both defaults are read and set through the IWorkSheet reference, while the index is read on
    // the concrete sheet.
    IWorkSheet& face = sheet;
    EXPECT_EQ(face.defaultColWidth(), 8);
    EXPECT_EQ(face.defaultRowHeight(), 255);
    EXPECT_EQ(sheet.index(), 2);
    face.defaultColWidth(10);
    face.defaultRowHeight(300);
    EXPECT_EQ(face.defaultColWidth(), 10);
    EXPECT_EQ(face.defaultRowHeight(), 300);
}

TEST(DrawingContainers, DestroyingOneDestroysItsGroupsAtEveryDepth)
{
    // Run under the leak checker: every nested group must go with the container.
    auto* dg = new DGCONTAINER;
    EXPECT_EQ(dg->offset, 0u);
    EXPECT_EQ(dg->writeOffset, 0u);
    EXPECT_EQ(dg->length, 0u);
    EXPECT_TRUE(dg->groups.empty());
    _SPGRCONTAINER* group = new _SPGRCONTAINER;
    dg->groups.push_back(group);
    for (int depth = 0; depth < 10000; ++depth) { // deep nesting must not exhaust the stack
        auto* child = new _SPGRCONTAINER;
        group->children.push_back(child);
        // Each level also gets a leaf sibling, so every group but the last holds two children.
        group->children.push_back(new _SPGRCONTAINER);
        group = child;
    }
    delete dg;
}
