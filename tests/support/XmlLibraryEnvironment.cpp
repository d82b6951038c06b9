// Linked into the test programs that read or write XML: the engine starts the XML library once
// before any package is read, and so does the program, for all of its tests.
#include "package/xml/XMLPlatform.h"

#include <gtest/gtest.h>

namespace {
class XmlLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { svtrengine::initializeXMLLibrary(); }
    void TearDown() override { svtrengine::terminateXMLLibrary(); }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new XmlLibraryEnvironment);
} // namespace
