// The Windows-named file, memory-block and clock functions against the system they stand on.
#include "TestSupport.h"

#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Converts a UTF-8 test path to the wide form that the Windows-named calls take.
svstring wide(const std::string& utf8)
{
    return fromUTF8Path(utf8);
}

// Creates the file or truncates it, for writing only, with no sharing.
HANDLE openForWriting(const std::string& path)
{
    return CreateFile(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens an existing file for reading and lets others read it too. flags goes into the
// flags-and-attributes argument, for example FILE_FLAG_BACKUP_SEMANTICS to open a folder.
HANDLE openForReading(const std::string& path, DWORD flags = 0)
{
    return CreateFile(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Both null and INVALID_HANDLE_VALUE count as failure here, so one check serves calls that return
// either.
bool isOpen(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Joins the two FILETIME halves into one 64-bit count of 100-nanosecond units.
std::uint64_t value(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Splits a 64-bit count back into the low and high DWORD halves.
FILETIME fileTime(std::uint64_t v)
{
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return t;
}

// Converts a stat timestamp to FILETIME units: seconds × 10^7, plus nanoseconds / 100, plus the
// FILETIME of 1 January 1970 (the same constant as the 1970 case in the calendar test). For
// example, a tv_nsec of 987654321 gives 9876543 units.
std::uint64_t unitsOf(const struct timespec& t)
{
    return static_cast<std::uint64_t>(t.tv_sec) * 10000000 + static_cast<std::uint64_t>(t.tv_nsec) / 100
        + 116444736000000000ULL;
}

TEST(FileHandles, CreateWriteSeekReadAndClose)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("data.bin");
    // i * 7 cut to a byte repeats only every 256 bytes, so a block read from the wrong offset
    // fails the comparison.
    std::vector<unsigned char> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 7);

    HANDLE h = openForWriting(path);
    ASSERT_TRUE(isOpen(h));
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr));
    EXPECT_EQ(count, bytes.size());
    // GetFileSize sees the written bytes while the handle is still open.
    EXPECT_EQ(GetFileSize(h, nullptr), bytes.size());

    // Seeking: distance 0 from the current position asks without moving.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10000u);
    EXPECT_EQ(SetFilePointer(h, 100, nullptr, FILE_BEGIN), 100u);
    // Overwrites bytes 100 and 101 and leaves the position at 102, so the -5 move below lands at
    // 97.
    EXPECT_TRUE(WriteFile(h, "XY", 2, &count, nullptr));
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), 97u);
    // 97 - 98 would be -1, so the move is refused with INVALID_SET_FILE_POINTER.
    EXPECT_EQ(SetFilePointer(h, -98, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 97u) << "a refused move keeps the position";
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_END), 9990u);
    // 9 is not a valid move method.
    EXPECT_EQ(SetFilePointer(h, 7, nullptr, 9), INVALID_SET_FILE_POINTER);
    // Beyond 4 GiB only with the high part; without it the answer would not fit.
    LONG high = 1;
    // With high = 1 the target is 2^32 + 16. The call returns the low part, 16, and high stays 1.
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    // Without a high part, the position 2^32 + 16 cannot be reported in 32 bits, so the query
    // fails.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 16u);
    EXPECT_EQ(high, 1);
    DWORD zero = 0;
    EXPECT_FALSE(ReadFile(h, &zero, 1, &count, nullptr)) << "written-only handle";
    OVERLAPPED overlapped{};
    // Overlapped I/O is refused.
    EXPECT_FALSE(WriteFile(h, "Z", 1, &count, &overlapped));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)) << "a closed handle is refused";
    // A closed handle can no longer write or report a size.
    EXPECT_FALSE(WriteFile(h, "Z", 1, &count, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);

    // Updates the expected bytes with the "XY" written at offset 100 before comparing.
    bytes[100] = 'X';
    bytes[101] = 'Y';
    h = openForReading(path);
    ASSERT_TRUE(isOpen(h));
    std::vector<unsigned char> back(bytes.size() + 10);
    EXPECT_TRUE(ReadFile(h, back.data(), 4096, &count, nullptr));
    EXPECT_EQ(count, 4096u);
    // Asking for 10000 bytes when 5904 remain gives exactly the rest.
    EXPECT_TRUE(ReadFile(h, back.data() + 4096, 10000, &count, nullptr));
    EXPECT_EQ(count, bytes.size() - 4096);
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes);
    EXPECT_TRUE(ReadFile(h, back.data(), 10, &count, nullptr));
    EXPECT_EQ(count, 0u) << "end of the file";
    EXPECT_FALSE(WriteFile(h, "Z", 1, &count, nullptr)) << "read-only handle";
    EXPECT_TRUE(CloseHandle(h));

    // Always create truncates; open existing refuses a missing file.
    h = openForWriting(path);
    ASSERT_TRUE(isOpen(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    EXPECT_TRUE(CloseHandle(h));
    // OPEN_EXISTING on a missing file gives INVALID_HANDLE_VALUE, not null.
    EXPECT_EQ(openForReading(dir.file("missing")), INVALID_HANDLE_VALUE);
}

TEST(FileHandles, PathsThatCannotBeOpened)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("plain"), std::string("x"));
    // A regular file used as a directory component fails both for creating and for opening.
    EXPECT_EQ(openForWriting(dir.file("plain") + "/below"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(openForReading(dir.file("plain") + "/below"), INVALID_HANDLE_VALUE);
    // A folder opens only with the backup flag, as on Windows.
    EXPECT_EQ(openForReading(dir.path()), INVALID_HANDLE_VALUE);
    HANDLE folder = openForReading(dir.path(), FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_TRUE(isOpen(folder));
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(folder, &info));
    // A folder reports the directory attribute without the archive attribute that a regular file
    // gets, as seen in InformationFollowsStat.
    EXPECT_EQ(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(CloseHandle(folder));
    // A name that has no UTF-8 form, and no name at all.
    svstring bad = wide(dir.file("x"));
    bad.push_back(static_cast<wchar_t>(0xD800));
    // A lone surrogate has no UTF-8 form, so CreateFile refuses the name rather than creating the
    // file "x".
    EXPECT_EQ(CreateFile(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFile(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // 99 is not a valid creation disposition.
    EXPECT_EQ(CreateFile(wide(dir.file("y")).c_str(), GENERIC_WRITE, 0, nullptr, 99, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(FileHandles, WriteFileReportsFailureWithTheCountWritten)
{
    // /dev/full refuses every write. The failed call sets count to 0 rather than leaving it at 99.
    HANDLE full = CreateFile(L"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(isOpen(full));
    DWORD count = 99;
    EXPECT_FALSE(WriteFile(full, "abc", 3, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(full));

    // A file size limit lets the first 1000 bytes through, then refuses the rest.
    svtrtest::ScopedTempDir dir;
    HANDLE h = openForWriting(dir.file("limited"));
    ASSERT_TRUE(isOpen(h));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would end the process once a write passes the size limit. Ignoring it makes the
    // write fail with an error instead.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limited = saved;
    limited.rlim_cur = 1000;
    // Limits the files this process writes to 1000 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::vector<char> data(5000, 'q');
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &count, nullptr);
    // The limit and the signal handling are restored before any check, so a failing assertion
    // cannot leave them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(ok);
    // WriteFile reports failure, yet sets count to the 1000 bytes that did reach the file.
    EXPECT_EQ(count, 1000u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(svtrtest::fileSize(dir.file("limited")), 1000u);
}

TEST(FileHandles, DescriptorsTheCallerKeeps)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Wraps a descriptor the caller keeps. Closing the handle leaves the descriptor open, as the
    // check after CloseHandle shows.
    HANDLE writer = HandleFromDescriptor(fds[1]);
    ASSERT_TRUE(isOpen(writer));
    EXPECT_EQ(DescriptorOfHandle(writer), fds[1]);
    EXPECT_EQ(SetFilePointer(writer, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER) << "a pipe cannot seek";
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(writer, "hello", 5, &count, nullptr));
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(CloseHandle(writer));
    EXPECT_NE(fcntl(fds[1], F_GETFD), -1) << "the caller's descriptor stays open";
    char got[8] = {0};
    EXPECT_EQ(read(fds[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");
    close(fds[0]);
    close(fds[1]);
    // A negative descriptor gives INVALID_HANDLE_VALUE.
    EXPECT_EQ(HandleFromDescriptor(-1), INVALID_HANDLE_VALUE);

    // Descriptor 0 is a file like any other: its handle is neither null nor invalid.
    int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    // With descriptor 0 closed, the next open reuses it, because POSIX hands out the lowest free
    // number. isOpen then checks that the handle for descriptor 0 is not mistaken for null.
    close(0);
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("in"), std::string("abc"));
    HANDLE h = openForReading(dir.file("in"));
    EXPECT_TRUE(isOpen(h));
    EXPECT_EQ(DescriptorOfHandle(h), 0);
    char buf[4] = {0};
    EXPECT_TRUE(ReadFile(h, buf, 3, &count, nullptr));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(CloseHandle(h));
    // Restores standard input from the saved copy before the last check.
    ASSERT_EQ(dup2(savedInput, 0), 0);
    close(savedInput);
    EXPECT_STREQ(buf, "abc");
}

std::atomic<int> signalsSeen{0};
// The signal handler only increments an atomic counter.
void countSignal(int)
{
    signalsSeen++;
}

// Signals that interrupt system calls (no SA_RESTART) while a read or write waits on a pipe.
TEST(FileHandles, InterruptedReadsAndWritesGoOn)
{
    struct sigaction interrupt{}, previous{};
    interrupt.sa_handler = countSignal;
    sigemptyset(&interrupt.sa_mask);
    // sa_flags of 0 leaves out SA_RESTART, so a blocked read or write returns EINTR when the
    // signal arrives.
    interrupt.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &previous), 0);
    signalsSeen = 0;
    // pthread_kill aims at this thread, which is the one blocked in ReadFile and WriteFile.
    pthread_t self = pthread_self();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    HANDLE reader = HandleFromDescriptor(fds[0]);
    HANDLE writer = HandleFromDescriptor(fds[1]);

    // A read waiting for data.
    std::thread poke([&] {
        // Sends five signals 5 ms apart and only then writes the data. ReadFile must keep waiting
        // through each interruption and then return the 4 bytes.
        for (int i = 0; i < 5; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pthread_kill(self, SIGUSR1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ssize_t n = write(fds[1], "data", 4);
        (void)n;
    });
    char buf[100];
    DWORD count = 0;
    EXPECT_TRUE(ReadFile(reader, buf, sizeof buf, &count, nullptr));
    poke.join();
    EXPECT_EQ(count, 4u);

    // A big write to a pipe drained slowly, signalled all along.
    std::vector<unsigned char> data(2 << 20);
    for (std::size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
    std::vector<unsigned char> received;
    std::atomic<bool> done{false};
    std::thread drain([&] {
        unsigned char chunk[4096];
        // Reads until all 2 MiB have arrived or the pipe ends. A 200 µs pause at roughly every 64
        // KiB keeps the writer blocked, so signals land in the middle of the write.
        while (received.size() < data.size()) {
            ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            received.insert(received.end(), chunk, chunk + n);
            if (received.size() % 65536 < 4096)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread signaller([&] {
        // Signals every 300 µs until WriteFile has returned.
        while (!done) {
            pthread_kill(self, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // WriteFile must resume after each interrupted or partial write, so count equals the whole
    // size.
    EXPECT_TRUE(WriteFile(writer, data.data(), static_cast<DWORD>(data.size()), &count, nullptr));
    done = true;
    signaller.join();
    // CloseHandle leaves the caller's descriptor open, so fds[1] is also closed directly.
    CloseHandle(writer);
    close(fds[1]);  // the drain sees the end even after a write that gave up
    drain.join();
    EXPECT_EQ(count, data.size());
    EXPECT_TRUE(received == data);
    // More signals than the five from the read phase shows that the write was actually
    // interrupted.
    EXPECT_GT(signalsSeen.load(), 5);

    CloseHandle(reader);
    close(fds[0]);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(FileHandles, InformationFollowsStat)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("timed");
    svtrtest::writeFile(path, std::string(70000, 'a'));
    // The access time comes first and the modification time second, both with nanosecond parts.
    struct timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    HANDLE h = openForReading(path);
    ASSERT_TRUE(isOpen(h));
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 987654321 ns becomes 9876543 units, because the two lowest digits are dropped.
    EXPECT_EQ(value(info.ftLastWriteTime), 1700000000ULL * 10000000 + 9876543 + 116444736000000000ULL);
    EXPECT_EQ(value(info.ftLastWriteTime), unitsOf(st.st_mtim));
    EXPECT_EQ(value(info.ftLastAccessTime), unitsOf(st.st_atim));
    // The creation time is taken from st_ctim, the status-change time.
    EXPECT_EQ(value(info.ftCreationTime), unitsOf(st.st_ctim));
    // A writable file reports only the archive attribute.
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(info.nFileSizeLow, 70000u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    DWORD sizeHigh = 99;
    // GetFileSize fills in the high part, 0 for 70000 bytes, overwriting the 99.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 70000u);
    EXPECT_EQ(sizeHigh, 0u);

    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // Removing write permission adds the read-only attribute.
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileInformationByHandle(h, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(GetFileInformationByHandle(h, &info));
}

TEST(MemoryBlocks, MappedBlockIsWritableAndFreed)
{
    const DWORD size = 1 << 20;
    // INVALID_HANDLE_VALUE asks for a block with no file behind it, here 1 MiB.
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
    ASSERT_NE(mapping, nullptr);
    unsigned char* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size));
    ASSERT_NE(view, nullptr);
    bool zero = true;
    for (DWORD i = 0; i < size; i++)
        zero = zero && view[i] == 0;
    EXPECT_TRUE(zero) << "a new block is zero-filled";
    std::memset(view, 0xAB, size);
    EXPECT_EQ(view[size - 1], 0xAB);
    // The view outlives the closed mapping, as on Windows; AddressSanitizer would see a
    // write to freed memory.
    EXPECT_TRUE(CloseHandle(mapping));
    view[0] = 1;
    // The closed mapping handle no longer answers GetFileSize.
    EXPECT_EQ(GetFileSize(mapping, nullptr), INVALID_FILE_SIZE);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // A view can be released only once.
    EXPECT_FALSE(UnmapViewOfFile(view)) << "already released";
    EXPECT_FALSE(CloseHandle(mapping));

    // What is refused.
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    svtrtest::ScopedTempDir dir;
    HANDLE file = openForWriting(dir.file("f"));
    ASSERT_TRUE(isOpen(file));
    // A file handle can be used neither to create a mapping nor as a mapping for MapViewOfFile.
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 100, nullptr), nullptr);
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_ALL_ACCESS, 0, 0, 100), nullptr);
    EXPECT_TRUE(CloseHandle(file));
    mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, nullptr);
    ASSERT_NE(mapping, nullptr);
    // A view longer than the 100-byte mapping, or one starting past its end, is refused.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 101), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 4096, 10), nullptr);
    DWORD count = 0;
    EXPECT_FALSE(WriteFile(mapping, "x", 1, &count, nullptr)) << "a mapping is not a file";
    EXPECT_TRUE(CloseHandle(mapping));
    // An address that no view returned is refused.
    EXPECT_FALSE(UnmapViewOfFile(&count));
}

TEST(Calendar, SystemTimeToFileTimeAndBack)
{
    // Each case pairs a date with its FILETIME value and the weekday that the reverse conversion
    // fills in, counted with Sunday as 0, so 1 January 1970 gives 4.
    struct Case {
        SYSTEMTIME time;
        std::uint64_t units;
        WORD dayOfWeek;
    } cases[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, 0, 1},
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 116444736000000000ULL, 4},
        {{2000, 2, 0, 29, 12, 34, 56, 789}, 125963012967890000ULL, 2},
        {{2100, 2, 0, 28, 23, 59, 59, 999}, 157520159999990000ULL, 0},
        {{9999, 12, 0, 31, 23, 59, 59, 999}, 2650467743999990000ULL, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        FILETIME ft;
        // The input's wDayOfWeek is 0 in every case. Only the reverse conversion sets it.
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        EXPECT_EQ(value(ft), c.units);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }

    // 2100 is no leap year: the day after 28 February is 1 March.
    FILETIME next = fileTime(157520159999990000ULL + 10000);
    SYSTEMTIME march;
    // Adding 10000 units (1 ms) to 23:59:59.999 on 28 February 2100 crosses midnight.
    ASSERT_TRUE(FileTimeToSystemTime(&next, &march));
    EXPECT_EQ(march.wYear, 2100);
    EXPECT_EQ(march.wMonth, 3);
    EXPECT_EQ(march.wDay, 1);
    EXPECT_EQ(march.wHour, 0);
    EXPECT_EQ(march.wDayOfWeek, 1);

    // Each entry breaks one limit: month 13 or 0, 30 February, 29 February 2100, 31 April, day 0,
    // hour 24, minute 60, second 60, 1000 ms, a year before 1601, and a year beyond the accepted
    // range.
    const SYSTEMTIME invalid[] = {
        {2000, 13, 0, 1, 0, 0, 0, 0}, {2000, 0, 0, 1, 0, 0, 0, 0},   {2000, 2, 0, 30, 0, 0, 0, 0},
        {2100, 2, 0, 29, 0, 0, 0, 0}, {2001, 4, 0, 31, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0, 0},
        {2000, 1, 0, 1, 24, 0, 0, 0}, {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0},
        {2000, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const auto& t : invalid) {
        SCOPED_TRACE(std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay));
        // ft is filled with a nonzero value first. Only the false return is checked.
        FILETIME ft = fileTime(12345);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &ft));
    }
    // A value of 2^63 is refused.
    FILETIME tooLarge = fileTime(0x8000000000000000ULL);
    SYSTEMTIME out;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &out));

    // Every value below 2^63 comes back to itself, to the millisecond.
    std::uint64_t x = 88172645463325252ULL;
    // A fixed-seed xorshift gives the same 2000 values on every run. Clearing the top bit keeps
    // each value below 2^63.
    for (int i = 0; i < 2000; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::uint64_t v = x & 0x7FFFFFFFFFFFFFFFULL;
        FILETIME ft = fileTime(v), again;
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        ASSERT_TRUE(SystemTimeToFileTime(&st, &again)) << v;
        // SYSTEMTIME stops at milliseconds, so the part below 10000 units is lost. For example,
        // 123456789 comes back as 123450000.
        ASSERT_EQ(value(again), v - v % 10000);
    }
}


TEST(Calendar, LocalFileTimeFollowsTheTimeZone)
{
    // One hour is 3600 s × 10^7 units.
    const std::uint64_t hour = 36000000000ULL;
    struct Case {
        const char* zone;
        std::uint64_t utc;
        std::uint64_t offset;
    } cases[] = {
        {"UTC", 133643088000000000ULL, 0},
        {"Asia/Kolkata", 133643088000000000ULL, 11 * hour / 2},
        // Berlin, spring 2021: summer time from 01:00 UTC on 28 March.
        {"Europe/Berlin", 132613667990000000ULL, hour},
        {"Europe/Berlin", 132613668000000000ULL, 2 * hour},
        // ... and back at 01:00 UTC on 31 October.
        {"Europe/Berlin", 132801155990000000ULL, 2 * hour},
        {"Europe/Berlin", 132801156000000000ULL, hour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.utc));
        // ScopedTimeZone sets the zone for this iteration only.
        svtrtest::ScopedTimeZone zone(c.zone);
        FILETIME utc = fileTime(c.utc), local;
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        // Local time is utc plus the zone's offset at that instant. For Kolkata that is 5.5 hours,
        // written 11 * hour / 2.
        EXPECT_EQ(value(local), c.utc + c.offset);
    }
    FILETIME tooLarge = fileTime(0x8000000000000000ULL), local;
    // Values of 2^63 and above are refused here too.
    EXPECT_FALSE(FileTimeToLocalFileTime(&tooLarge, &local));

    // The local clock reading moves with the zone.
    FILETIME inUtc, inKolkata;
    SYSTEMTIME now;
    {
        svtrtest::ScopedTimeZone zone("UTC");
        GetLocalTime(&now);
        ASSERT_TRUE(SystemTimeToFileTime(&now, &inUtc));
    }
    {
        svtrtest::ScopedTimeZone zone("Asia/Kolkata");
        GetLocalTime(&now);
        ASSERT_TRUE(SystemTimeToFileTime(&now, &inKolkata));
    }
    std::int64_t difference = static_cast<std::int64_t>(value(inKolkata) - value(inUtc));
    // The two readings are taken moments apart, so besides the 5.5-hour offset they differ by the
    // time that passed. A tolerance of 2 s (2 × 10^7 units) allows for that.
    EXPECT_NEAR(static_cast<double>(difference), static_cast<double>(11 * hour / 2), 2.0 * 10000000);
}

TEST(Clock, TickCountNeverGoesBack)
{
    DWORD first = GetTickCount();
    DWORD previous = first;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    while (std::chrono::steady_clock::now() < until) {
        DWORD now = GetTickCount();
        // The difference is unsigned, so a step backwards wraps to 2^31 or more. This catches it
        // even across a wraparound of the 32-bit count.
        ASSERT_LT(static_cast<DWORD>(now - previous), 0x80000000u) << "went back";
        previous = now;
    }
    // Read once more after the wait: the loop's last reading may precede a long preemption.
    DWORD last = GetTickCount();
    ASSERT_LT(static_cast<DWORD>(last - previous), 0x80000000u) << "went back";
    // The 40 ms loop must show at least 35 ms, leaving room for the tick granularity, and less
    // than 5 s.
    EXPECT_GE(static_cast<DWORD>(last - first), 35u);
    EXPECT_LT(static_cast<DWORD>(last - first), 5000u);
}

TEST(WideStrings, TcscpyCopiesWithTheTerminator)
{
    wchar_t buffer[8];
    std::wmemset(buffer, L'#', 8);
    // _tcscpy returns its destination and copies the terminator but nothing beyond it, so
    // buffer[4] keeps its '#'.
    EXPECT_EQ(_tcscpy(buffer, L"a\u00E9c"), buffer);
    EXPECT_EQ(svstring(buffer), L"a\u00E9c");
    EXPECT_EQ(buffer[4], L'#');
}

} // namespace
