#include "api/Engine.h"
#include "optimize/NestedStreamFactory.h"
#include "package/xml/XMLPlatform.h"
#include "storage/IStorage.h"

#include <gtest/gtest.h>

namespace {

using namespace svtrengine;

// libgsf runs from any Initialize to the next Terminate; Xerces-C from the first Initialize to
// the Terminate that matches the last one.
TEST(EngineStartStop, CountsXercesAndStopsLibgsfOnEveryTerminate)
{
    ASSERT_EQ(0, initializeCount());
    Initialize();
    Initialize();
    EXPECT_TRUE(storageLibraryStarted());
    EXPECT_EQ(1, xmlLibraryUseCount());

    Terminate();
    EXPECT_FALSE(storageLibraryStarted());
    EXPECT_EQ(1, xmlLibraryUseCount());

    Initialize();
    EXPECT_TRUE(storageLibraryStarted());
    EXPECT_EQ(1, xmlLibraryUseCount());  // not started a second time

    Terminate();
    EXPECT_EQ(1, xmlLibraryUseCount());
    Terminate();
    EXPECT_EQ(0, xmlLibraryUseCount());
    EXPECT_EQ(0, initializeCount());

    // A Terminate too many changes no count.
    Terminate();
    EXPECT_EQ(0, initializeCount());
    EXPECT_EQ(0, xmlLibraryUseCount());
}

// Embedded presentations and the run object both reach the presentation driver through the
// factory, so starting the engine must put it there.
TEST(EngineStartStop, RegistersThePresentationDriver)
{
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
    Initialize();
    EXPECT_TRUE(NestedStreamFactory::IsRegistered(NestedStreamFactory::kind_PPTX));
    Terminate();
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
}

} // namespace
