// What libjpeg and libpng say about damaged pictures never reaches standard error; with
// SVTR_DEBUG_LOG naming a file, each message is one line of it.
#include "pic2_CodecTestUtil.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "foundation/DebugLog.h"

using namespace pic2;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LibraryMessages, WarningsOfTheCodecsGoToTheDebugLogOnly) {
    svtrtest::ScopedTempDir dir;
    const std::string log = dir.file("debug.log");
    const Bytes rgb = fixture("rgb.jpg");
    Bytes text = pngChunk("tEXt", bytesOf(std::string("Comment\0damaged", 15)));
    text.back() ^= 0xFF;  // the chunk's CRC no longer matches
    struct Case {
        const char* name;
        Bytes data;
        int format;
        const char* line;  // as the debug log holds it
    } cases[] = {
        {"JPEG that ends inside its scan", Bytes(rgb.begin(), rgb.end() - 4), 2,
         "libjpeg WARNING: Premature end of JPEG file\n"},
        {"PNG with a damaged text chunk", concat({pngSignature(), ihdr(2, 2, 8, 0), text, idat({{1, 2}, {3, 4}}, 8), iend()}),
         1, "libpng WARNING: tEXt: CRC error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(log.c_str());
        {
            svtrtest::ScopedEnv none(kDebugLogVariable, nullptr);
            ::testing::internal::CaptureStderr();
            EXPECT_NE(decodeDirect(c.data, c.format), nullptr);
            EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
            EXPECT_FALSE(svtrtest::fileExists(log));
        }
        svtrtest::ScopedEnv named(kDebugLogVariable, log.c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_NE(decodeDirect(c.data, c.format), nullptr);
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.line, fileText(log));
    }
}

} // namespace
