// The format of a picture part as the optimizer sees it. 0 is not a format: it marks a
// picture record whose format has not been determined yet.
#pragma once

namespace svtrengine {

enum OPTImageFormat {
    optfmt_Unknown = 1, // not a recognised picture
    optfmt_PNG = 2,
    optfmt_JPG = 3,
    optfmt_TIFF = 4,
    optfmt_BMP = 5,
    optfmt_BMP32 = 6,   // a BMP that keeps its alpha channel; never the result of sniffing
    optfmt_WMF = 7,
    optfmt_EMF = 8
};

} // namespace svtrengine
