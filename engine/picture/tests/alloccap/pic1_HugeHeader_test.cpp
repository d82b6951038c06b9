// Headers that claim huge pictures must be refused before anything is allocated. This
// program runs under an allocation cap (AddressSanitizer's max_allocation_size_mb with
// allocator_may_return_null, set by CTest; an address-space limit in builds without
// AddressSanitizer), so an attempted huge allocation would come back as a different
// failure ("Out of memory" or std::bad_alloc) instead of the reader's refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#ifndef __SANITIZE_ADDRESS__
#include <sys/resource.h>
#endif

#include "../pic1_BmpFixture.h"

using namespace pic1test;

namespace {

const size_t kCapBytes = size_t(512) << 20;

#ifndef __SANITIZE_ADDRESS__
struct AddressSpaceCap : ::testing::Environment {
    void SetUp() override {
        rlimit lim{};
        getrlimit(RLIMIT_AS, &lim);
        const rlim_t cap = rlim_t(2) * kCapBytes;
        if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > cap) {
            lim.rlim_cur = cap;
            ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
        }
    }
};
const auto* const kCapEnvironment = ::testing::AddGlobalTestEnvironment(new AddressSpaceCap);
#endif

TEST(HugeHeader, AllocationCapIsInForce) {
    void* p = std::malloc(kCapBytes * 3);
    EXPECT_EQ(p, nullptr) << "run with ASAN_OPTIONS=max_allocation_size_mb=512:allocator_may_return_null=1";
    std::free(p);
}

TEST(HugeHeader, RefusedByTheReaderBeforeAnyAllocation) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t clrUsed;
    };
    const Case cases[] = {
        {"24-bit 100000 x 100000", 100000, 100000, 24, 0},
        {"top-down 100000 x 100000", 100000, -100000, 24, 0},
        {"32-bit 100000 x 100000 (row buffer)", 100000, 100000, 32, 0},
        {"8-bit 100000 x 100000 (index buffer)", 100000, 100000, 8, 0},
        {"one row 2^31 - 1 wide at 32 bits", 0x7FFFFFFF, 1, 32, 0},
        {"a palette of 2^32 - 1 colours", 4, 4, 24, 0xFFFFFFFF},
        // Within the pixel limit, but a picture hundreds of megabytes large that the file
        // (the header alone) cannot fill: refused before the picture is allocated.
        {"24-bit 11272205 x 7", 11272205, 7, 24, 0},
        {"32-bit 13 x 16777223", 13, 16777223, 32, 0},
        {"8-bit 16384 x 16384", 16384, 16384, 8, 0},
        {"32-bit one row 2^28 wide (the reader's row)", 268435456, 1, 32, 0},
    };
    for (const Case& c : cases) {
        for (int format : {kFormatBMP, kFormatBMPAlpha}) {
            SCOPED_TRACE(c.name);
            BmpSpec s;
            s.width = c.width;
            s.height = c.height;
            s.bitCount = c.bitCount;
            s.clrUsed = c.clrUsed;
            s.rows = {};  // no pixel data: the header alone must be refused
            std::wstring error;
            try {
                error = decodeError(makeBmp(s), format);
            } catch (const std::bad_alloc&) {
                error = L"std::bad_alloc";
            }
            EXPECT_EQ(error, L"Not a BMP file");
        }
    }
}

} // namespace
