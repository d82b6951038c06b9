// A presentation whose pictures claim far more than they hold (testdata/picture/
// make_claiming_deck.py: a PNG and a progressive JPEG with huge headers, a WMF and an EMF of
// 600,000 saved states), beside a photo that can be made smaller, run by the command line
// under an allocation cap: the run completes, each claiming picture is left as it was and the
// photo is optimized. An allocation in proportion to a claim fails under the cap, and one
// that throws (or, under AddressSanitizer, aborts) would end the run.
#include "TestSupport.h"

#include "api/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#ifndef __SANITIZE_ADDRESS__
#include <sys/resource.h>
#endif

namespace {

// AddressSanitizer's largest allocation in the child (given by the parent); in builds without
// it, an address-space limit this far above what the child already maps.
const std::uint64_t kCapMiB = 6;
const std::uint64_t kAddressSpaceHeadroomMiB = 48;

const char* const kDeckVariable = "SVTR_TEST_CLAIMING_DECK";
const char* const kOutputVariable = "SVTR_TEST_CLAIMING_OUTPUT";

// The digest of every picture part of a package, by name.
std::map<std::string, std::string> mediaDigests(const std::string& package)
{
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python())
        + " -c 'import hashlib, sys, zipfile\n"
          "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):\n"
          "    if n.startswith(\"ppt/media/\"):\n"
          "        print(n, hashlib.sha1(zipfile.ZipFile(sys.argv[1]).read(n)).hexdigest())' "
        + svtrtest::shellQuote(package));
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::map<std::string, std::string> digests;
    std::istringstream lines(r.output);
    std::string name, digest;
    while (lines >> name >> digest)
        digests[name] = digest;
    return digests;
}

// Run by the test below in a child process, under the cap.
TEST(ClaimingPicturesChild, DISABLED_RunUnderTheCap)
{
    const char* deck = std::getenv(kDeckVariable);
    const char* output = std::getenv(kOutputVariable);
    ASSERT_TRUE(deck != nullptr && output != nullptr);
#ifndef __SANITIZE_ADDRESS__
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &limit));
    const rlim_t cap = static_cast<rlim_t>(svtrtest::mappedBytes() + (kAddressSpaceHeadroomMiB << 20));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap) {
        limit.rlim_cur = cap;
        ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
    }
#endif
    void* p = std::malloc((kCapMiB + kAddressSpaceHeadroomMiB + 1) << 20);
    ASSERT_EQ(nullptr, p) << "the allocation cap is not in force";
    std::vector<std::string> arguments = {"sveltra", "-i", deck, "-o", output};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    const int code = svtrengine::commandLineMain(static_cast<int>(arguments.size()), argv.data());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, code) << err;
    EXPECT_EQ("", err);
}

TEST(ClaimingPictures, LeftAsTheyWereAndTheRunCompletesUnderAnAllocationCap)
{
    svtrtest::ScopedTempDir dir;
    const std::string deck = dir.file("claims.pptx");
    const std::string output = dir.file("small.pptx");
    const svtrtest::CommandResult made = svtrtest::run(
        std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::testdataDir() + "/picture/make_claiming_deck.py") + " "
        + svtrtest::shellQuote(deck) + " png jpeg wmf:600000 emf:600000 photo");
    ASSERT_EQ(0, made.exitCode) << made.output;

    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb="
                                + std::to_string(kCapMiB) + ":allocator_may_return_null=1";
    svtrtest::ScopedEnv deckEnv(kDeckVariable, deck.c_str());
    svtrtest::ScopedEnv outputEnv(kOutputVariable, output.c_str());
    const svtrtest::CommandResult child = svtrtest::run(
        "ASAN_OPTIONS=" + svtrtest::shellQuote(options) + " /proc/" + std::to_string(getpid())
        + "/exe --gtest_also_run_disabled_tests --gtest_filter=ClaimingPicturesChild.DISABLED_RunUnderTheCap");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;
    ASSERT_TRUE(svtrtest::fileExists(output));

    const std::map<std::string, std::string> before = mediaDigests(deck);
    const std::map<std::string, std::string> after = mediaDigests(output);
    for (const char* name : {"ppt/media/image1.png", "ppt/media/image2.jpeg", "ppt/media/image3.wmf",
                             "ppt/media/image4.emf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, before.count(name));
        ASSERT_EQ(1u, after.count(name));
        EXPECT_EQ(before.at(name), after.at(name));
    }
    // The photo was made smaller: its part is gone or holds other bytes.
    ASSERT_EQ(1u, before.count("ppt/media/image5.png"));
    EXPECT_TRUE(after.count("ppt/media/image5.png") == 0
                || after.at("ppt/media/image5.png") != before.at("ppt/media/image5.png"));
    EXPECT_EQ(before.size(), after.size());
}

} // namespace
