// What a run leaves on disk when SIGINT or SIGTERM ends it: the process's private temporary
// folder (copies of the user's file) and the pending files of outputs not yet renamed into
// place. Both are noted here as they come and go, whoever runs the engine; only a program
// that installs an InterruptCleanup has them removed on those signals.
#pragma once

#include <string>

namespace svtrengine {

// While it lives, SIGINT and SIGTERM remove every noted path of this process, then end the
// process by the same signal with its default action (a shell reports 128 + the signal). A
// signal the process ignores when it is made stays ignored. The handlers that were there
// before are put back when it goes. Only one may live at a time, and only on a program's
// own behalf (the command line): a library host has signal handling of its own.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    struct Saved;
    Saved* m_saved;
};

// A file to remove on those signals (a pending output), or a folder to empty and remove
// (the private temporary folder; the files directly inside it go with it). Returns a handle
// for forgetInterruptCleanup, or -1 when the path is longer than the room kept for it (4095
// bytes) or all the room is taken: the path is then left where it is.
int noteFileForInterrupt(const std::string& path);
int noteFolderForInterrupt(const std::string& path);
// The path of that handle is no longer to be removed (it was renamed into place or removed
// already). -1 is ignored.
void forgetInterruptCleanup(int handle);

} // namespace svtrengine
