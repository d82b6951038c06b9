#include "foundation/InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace svtrengine {

namespace {

// The handler may run at any point of the program, with any lock held: it reads only this
// fixed storage and calls only the system (open, getdents64, unlinkat, unlink, rmdir, close,
// sigaction, raise). Paths are copied in before a slot is published, so the handler never
// sees half a path.
constexpr int kSlots = 64;
constexpr std::size_t kPathRoom = 4096;

enum SlotState : int { Free = 0, Filling, File, Folder };

struct Slot {
    std::atomic<int> state{Free};
    pid_t owner = 0;  // a child between fork and exec must not remove its parent's files
    char path[kPathRoom] = {};
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slot states");

int note(const std::string& path, SlotState kind)
{
    if (path.empty() || path.size() >= kPathRoom || path.find('\0') != std::string::npos)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].owner = ::getpid();
        g_slots[i].state.store(kind, std::memory_order_release);
        return i;
    }
    return -1;
}

bool isDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the files directly inside the folder, then the folder. A listing may skip entries
// while they are being removed, so it is read again until a pass removes nothing.
void removeFolder(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            if (::lseek(fd, 0, SEEK_SET) != 0)
                break;
            for (;;) {
                const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (ssize_t at = 0; at < n;) {
                    const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    if (!isDotEntry(entry->d_name) && ::unlinkat(fd, entry->d_name, 0) == 0)
                        removed = true;
                }
            }
            if (!removed)
                break;
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void removeNoted()
{
    const pid_t self = ::getpid();
    // Pending outputs first: one may lie inside the folder, whose removal would then be its.
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == File && slot.owner == self)
            ::unlink(slot.path);
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == Folder && slot.owner == self)
            removeFolder(slot.path);
}

extern "C" void onInterrupt(int signal)
{
    const int savedErrno = errno;
    removeNoted();
    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the process as soon as the handler returns, as if it had never been caught.
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

const int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

bool ignored(const struct sigaction& action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

} // namespace

struct InterruptCleanup::Saved {
    struct sigaction previous[kSignalCount];
    bool installed[kSignalCount];
};

InterruptCleanup::InterruptCleanup() : m_saved(new Saved())
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    // One handler at a time: the second signal waits, and the first one ends the process.
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i) {
        m_saved->installed[i] = false;
        struct sigaction current;
        if (::sigaction(kSignals[i], nullptr, &current) != 0 || ignored(current))
            continue;
        m_saved->installed[i] = ::sigaction(kSignals[i], &action, &m_saved->previous[i]) == 0;
    }
}

InterruptCleanup::~InterruptCleanup()
{
    for (int i = 0; i < kSignalCount; ++i)
        if (m_saved->installed[i])
            ::sigaction(kSignals[i], &m_saved->previous[i], nullptr);
    delete m_saved;
}

int noteFileForInterrupt(const std::string& path)
{
    return note(path, File);
}

int noteFolderForInterrupt(const std::string& path)
{
    return note(path, Folder);
}

void forgetInterruptCleanup(int handle)
{
    if (handle >= 0 && handle < kSlots)
        g_slots[handle].state.store(Free, std::memory_order_release);
}

} // namespace svtrengine
