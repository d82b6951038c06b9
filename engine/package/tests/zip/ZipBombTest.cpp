#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipExceptions.h"

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>
#ifndef __SANITIZE_ADDRESS__
#include <sys/resource.h>
#endif

using namespace svtrengine;
using namespace ziptest;

namespace {

const std::uint64_t kMiB = 1024 * 1024;

void makeBomb(const std::string& path, std::uint64_t size, std::uint64_t declared = 0)
{
    std::string command = std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::sourceDir() + "/testdata/zip/ziptool.py") + " bomb "
        + svtrtest::shellQuote(path) + " " + std::to_string(size);
    if (declared != 0)
        command += " " + std::to_string(declared);
    svtrtest::CommandResult result = svtrtest::run(command);
    ASSERT_EQ(0, result.exitCode) << result.output;
}

// Extracts bomb.bin and expects the limit to stop it, with nothing left behind.
void expectStopped(ChilkatZip& zip)
{
    TempFile out;
    try {
        zip.Extract(L"bomb.bin", out);
        ADD_FAILURE() << "the bomb was extracted";
    } catch (const ZipExtractException& e) {
        EXPECT_NE(std::wstring::npos, e.description().find(L"limit")) << toUTF8(e.description());
    }
    EXPECT_FALSE(svtrtest::fileExists(toUTF8Path(out.name())));
    EXPECT_TRUE(zip.ExistsInArchive(L"bomb.bin"));
}

TEST(ZipLimits, EntriesPastTheLimitsAreRefused)
{
    svtrtest::ScopedTempDir dir;
    const struct {
        const char* label;
        std::uint64_t declared;  // 0: the headers tell the truth
    } cases[] = { { "honest sizes", 0 }, { "headers claiming 1000 bytes", 1000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir.file("bomb.zip");
        makeBomb(path, 8 * kMiB, c.declared);
        ChilkatZip zip(wide(path));
        zip.Open();
        zip.SetExtractionLimits(1 * kMiB, 100 * kMiB);
        expectStopped(zip);
    }
}

TEST(ZipLimits, TheTotalLimitCountsEveryExtraction)
{
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("two.zip");
    makeZip(path, { { "one.bin", std::string(600 * 1024, 'a'), 8, "" },
                    { "two.bin", std::string(600 * 1024, 'b'), 8, "" } });
    ChilkatZip zip(wide(path));
    zip.Open();
    zip.SetExtractionLimits(1 * kMiB, 1 * kMiB);
    TempFile first;
    zip.Extract(L"one.bin", first);
    EXPECT_EQ(600u * 1024, first.size());
    TempFile second;
    EXPECT_THROW(zip.Extract(L"two.bin", second), ZipExtractException);
}

// The allocation cap of the child below: AddressSanitizer's max_allocation_size_mb (given by
// the parent, with allocator_may_return_null so that a refused allocation shows as null), or
// in builds without AddressSanitizer an address-space limit this far above what the process
// already maps.
const std::uint64_t kCapBytes = 64 * kMiB;

void capAllocations()
{
#ifndef __SANITIZE_ADDRESS__
    const std::uint64_t mapped = svtrtest::mappedBytes();
    ASSERT_NE(0u, mapped);
    // Room for the archive's 64 MiB in-memory budget and its buffers, not for the entry.
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &limit));
    const rlim_t cap = static_cast<rlim_t>(mapped + 2 * kCapBytes);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap) {
        limit.rlim_cur = cap;
        ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
    }
#endif
}

// Run by the test below in a child process under an allocation cap: a bomb four times the
// cap must fail with the extraction limit's error, not by a refused allocation.
TEST(ZipBombChild, DISABLED_FailsInBoundedMemory)
{
    svtrtest::ScopedTempDir dir;
    std::vector<std::string> bombs;
    for (std::uint64_t declared : { std::uint64_t(0), std::uint64_t(1000) }) {
        bombs.push_back(dir.file("bomb" + std::to_string(bombs.size()) + ".zip"));
        makeBomb(bombs.back(), 4 * kCapBytes, declared);  // made before the cap: Python needs room
    }
    capAllocations();
    void* p = std::malloc(3 * kCapBytes);
    ASSERT_EQ(nullptr, p) << "the allocation cap is not in force";
    for (const std::string& path : bombs) {
        ChilkatZip zip(wide(path));
        zip.Open();
        zip.SetExtractionLimits(kCapBytes + kCapBytes / 2, 4ULL << 30);
        expectStopped(zip);
    }
}

TEST(ZipLimits, BombFailsWithoutAnEntrySizedAllocation)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb="
                          + std::to_string(kCapBytes / kMiB) + ":allocator_may_return_null=1";
    svtrtest::CommandResult result = svtrtest::run(
        "ASAN_OPTIONS=" + svtrtest::shellQuote(options)
        + " /proc/" + std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests"
        + " --gtest_filter=ZipBombChild.DISABLED_FailsInBoundedMemory 2>&1");
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test")) << result.output;
}

} // namespace
