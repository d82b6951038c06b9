// What the run object needs to know and do about files on disk: whether two paths name the
// same file (foundation/SafeOutputFile.h) and whether a run created or changed a file.
#pragma once

#include "foundation/SafeOutputFile.h"
#include "foundation/svstring.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace svtrengine {

// A file as the system sees it (links followed): enough to tell whether it was replaced or
// rewritten in place since the snapshot was taken.
struct FileSnapshot {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};

    static FileSnapshot of(const svstring& path);
    bool sameFileAs(const FileSnapshot& other) const;
    // The same file with the same size and modification time.
    bool unchangedSince(const FileSnapshot& earlier) const;
};

} // namespace svtrengine
