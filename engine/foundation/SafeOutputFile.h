// Outputs that are complete or absent. A file is written under a new name beside the file it
// replaces and renamed over it only once everything was written and closed; any failure
// before that removes it, so a reader never sees half an output and an existing one stays as
// it was.
#pragma once

#include "foundation/svstring.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace svtrengine {

class OutputStream;

// Both paths exist and name one file (same device and inode): another spelling, a symbolic
// or a hard link all count. Paths that cannot be converted or examined give false.
bool sameFile(const svstring& a, const svstring& b);

// The type bits (S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK) of what stands at an output
// path, a link followed, when it is not a regular file; 0 when a regular file or nothing
// stands there (a dangling link is replaced itself), or when the path cannot be examined
// (creating the output then says why). An output never takes such a node's place: a rename
// over a named pipe or a device destroys it, and over a folder fails only once all is written.
mode_t nodeInTheWay(const svstring& target);
// Throws FileCreateException naming the target when nodeInTheWay is not 0: writers call it
// before any work.
void refuseNodeInTheWay(const svstring& target);

class SafeOutputFile {
public:
    // Creates a new, empty file beside `target` (a symbolic link is followed, so that the
    // file it names is replaced and the link stays a link). The file is created with the
    // permissions any new file gets (0666 less the umask, which is never changed); when
    // `target` exists, its permissions are kept instead. Throws FileCreateException, also
    // when something other than a regular file stands at `target` (refuseNodeInTheWay).
    // Until it is committed or gone, the new file is removed should SIGINT or SIGTERM end
    // the process (foundation/InterruptCleanup.h).
    explicit SafeOutputFile(const svstring& target);
    // Removes the pending file unless it was committed.
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // Where to write: the pending file. Writers may also replace it by renaming their own
    // file onto this path; commit() sets the permissions again in any case.
    const svstring& path() const { return m_path; }
    // The file that commit() replaces (the link's destination when the output is a link).
    const svstring& target() const { return m_target; }

    // Renames the pending file over the target, unless something other than a regular file
    // took its place meanwhile. Throws IOException (and removes the pending file) when that
    // fails; later calls do nothing.
    void commit();
    bool committed() const { return m_committed; }

private:
    svstring m_target;
    svstring m_path;
    std::string m_targetName;
    std::string m_pendingName;
    mode_t m_mode;
    bool m_committed;
    int m_interruptHandle;
};

// Writes `target` whole through a SafeOutputFile: `write` fills the stream; the stream is
// flushed and closed with every failure reported before the rename.
void writeFileSafely(const svstring& target, const std::function<void(OutputStream&)>& write);

// Copies the file `from` to `target` through writeFileSafely.
void copyFileSafely(const svstring& from, const svstring& target);

} // namespace svtrengine
