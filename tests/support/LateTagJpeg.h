// A progressive JPEG whose tag segment stands between its scans.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svtrtest {

// A 400 x 300 progressive JPEG (quality 95, a smooth pattern) with the tag segment
// ("SVTR", 0, flags) put before its second scan, where reading the segments before the frame
// does not find it. Empty, with a failure recorded, when it cannot be made.
inline std::vector<unsigned char> jpegTaggedBetweenScans(const std::string& folder, unsigned char flags)
{
    const std::string path = folder + "/progressive.jpg";
    const std::string script = "import sys; from PIL import Image\n"
                               "im = Image.new('RGB', (400, 300))\n"
                               "im.putdata([((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256)"
                               " for y in range(300) for x in range(400)])\n"
                               "im.save(sys.argv[1], quality=95, progressive=True)\n";
    const CommandResult made = run(std::string(python()) + " -c " + shellQuote(script) + " " + shellQuote(path));
    if (made.exitCode != 0) {
        ADD_FAILURE() << made.output;
        return {};
    }
    std::vector<unsigned char> jpeg = readFile(path);
    size_t secondScan = 0;
    for (size_t i = 2, scans = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++scans == 2) {
            secondScan = i;
            break;
        }
    if (secondScan == 0) {
        ADD_FAILURE() << "the JPEG has no second scan";
        return {};
    }
    const std::vector<unsigned char> tag = {0xFF, 0xE0, 0, 8, 'S', 'V', 'T', 'R', 0, flags};
    jpeg.insert(jpeg.begin() + long(secondScan), tag.begin(), tag.end());
    return jpeg;
}

} // namespace svtrtest
