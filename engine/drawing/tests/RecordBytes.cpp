/*
 * Checks a parsed record list against the byte positions the records report. A stack of open
 * containers keeps a cursor for each one, and the first inconsistency is returned as text; an
 * empty string means the tree matches the stream.
 */
#include "RecordBytes.h"

#include <sstream>

namespace drawingtest {

std::string checkTree(const svtrengine::RecordVector& records, uint32_t streamSize)
{
    struct Open {
        const svtrengine::Record* record;
        uint64_t end;
        uint64_t cursor;
    };
    std::vector<Open> open;
    uint64_t topCursor = 0;
    std::ostringstream problem;
    for (size_t i = 0; i < records.size(); ++i) {
        const svtrengine::Record* r = records[i];
        // A container closes once its cursor reaches its end; popping before each record checks
        // the record against its true parent.
        while (!open.empty() && open.back().cursor == open.back().end)
            open.pop_back();
        // bitOffset() is the body's offset, so the 8-byte header begins 8 bytes earlier. For
        // example, a body at 8 of length 16 must start at cursor 0 and moves the cursor to 24.
        const uint64_t start = static_cast<uint64_t>(r->bitOffset()) - 8;
        uint64_t& cursor = open.empty() ? topCursor : open.back().cursor;
        const uint64_t limit = open.empty() ? streamSize : open.back().end;
        const uint64_t end = static_cast<uint64_t>(r->bitOffset()) + r->length();
        if (start != cursor) {
            problem << "record " << i << " starts at " << start << ", expected " << cursor;
            return problem.str();
        }
        if (end > limit) {
            problem << "record " << i << " ends at " << end << " past its container's end " << limit;
            return problem.str();
        }
        cursor = end;
        // Atoms must report level 0, and containers their nesting depth, counting from 1 at the
        // top level.
        const int level = r->container() ? static_cast<int>(open.size()) + 1 : 0;
        if (r->containerLevel() != level) {
            problem << "record " << i << " has level " << r->containerLevel() << ", expected " << level;
            return problem.str();
        }
        if (r->container())
            open.push_back(Open{r, end, r->bitOffset()});
    }
    while (!open.empty() && open.back().cursor == open.back().end)
        open.pop_back();
    if (!open.empty())
        return "a container's children do not fill it";
    if (topCursor != streamSize) {
        problem << "records end at " << topCursor << " in a stream of " << streamSize;
        return problem.str();
    }
    return std::string();
}

} // namespace drawingtest
