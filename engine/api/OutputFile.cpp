/*
 * Records a path's device, inode, size and modification time through stat, which follows links, so
 * that two snapshots can show whether a file was replaced or rewritten in place.
 */
#include "api/OutputFile.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <string>

namespace svtrengine {

FileSnapshot FileSnapshot::of(const svstring& path)
{
    FileSnapshot s;
    std::string p;
    try {
        p = toUTF8Path(path);
    } catch (const Exception&) {
        // A path that cannot be converted to UTF-8 yields a snapshot with exists false, just like
        // a missing file.
        return s;
    }
    struct stat st;
    if (p.empty() || ::stat(p.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

bool FileSnapshot::sameFileAs(const FileSnapshot& other) const
{
    // Two snapshots of missing files are never the same file, so a nonexistent path matches
    // nothing.
    return exists && other.exists && device == other.device && inode == other.inode;
}

bool FileSnapshot::unchangedSince(const FileSnapshot& earlier) const
{
    return sameFileAs(earlier) && size == earlier.size && modified.tv_sec == earlier.modified.tv_sec &&
           modified.tv_nsec == earlier.modified.tv_nsec;
}

} // namespace svtrengine
