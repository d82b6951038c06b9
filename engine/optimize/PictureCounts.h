// How the pictures of one run fared, for reporting: replaced by a smaller result, not tried
// by the decision (too small, tagged, already optimized, unreadable, without a sized use,
// ...), or tried with a result that was not kept. Header-only: the 97-2003 road counts
// with it too.
#pragma once

namespace svtrengine {

struct PictureCounts {
    unsigned int optimized = 0;
    unsigned int skipped = 0;
    unsigned int unchanged = 0;

    PictureCounts& operator+=(const PictureCounts& other)
    {
        optimized += other.optimized;
        skipped += other.skipped;
        unchanged += other.unchanged;
        return *this;
    }
    bool operator==(const PictureCounts& other) const
    {
        return optimized == other.optimized && skipped == other.skipped && unchanged == other.unchanged;
    }
    bool operator!=(const PictureCounts& other) const { return !(*this == other); }
};

} // namespace svtrengine
