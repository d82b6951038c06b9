// The engine starts the XML library once before any package is read; so does this program.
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
