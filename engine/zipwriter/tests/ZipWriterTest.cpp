// The zip writer's handle interface, judged by Debian's unzip, zipinfo and funzip and by
// Python's zipfile, with a walk of the raw bytes for local headers and data descriptors.
#include "ZipOracle.h"

#include "TestSupport.h"
#include "zipwriter/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace svtrengine;
using ziporacle::Bytes;
using ziporacle::parseArchive;
using ziporacle::RawArchive;
using ziporacle::RawEntry;
using ziporacle::readWithZipfile;
using svtrtest::shellQuote;

namespace {

using ziporacle::wide;

// Incompressible content of n bytes, the same for the same seed.
Bytes randomBytes(std::size_t n, unsigned seed)
{
    return ziporacle::noise(n, seed);
}

// Compressible text built from eight fixed words chosen by a linear congruential sequence, then
// cut to exactly n bytes, so the last word may be partial. An n of 0 gives an empty vector.
Bytes textBytes(std::size_t n, unsigned seed)
{
    static const char* words[] = {"slide ", "picture ", "smaller ", "deck ", "crop ", "the ", "of ", "jpeg\n"};
    Bytes b;
    std::uint32_t s = seed;
    while (b.size() < n) {
        s = s * 1103515245u + 12345u;
        const char* w = words[(s >> 16) % 8];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// 70 KiB: text with random stretches, so that the compressor's window slides and some blocks
// are stored.
Bytes seventyKiB()
{
    // 40 KiB of text with 30 KiB of noise inserted at byte 20000. That makes 71680 bytes in all,
    // with the noise at bytes 20000 to 50719.
    Bytes b = textBytes(40 * 1024, 7);
    Bytes r = randomBytes(30 * 1024, 8);
    b.insert(b.begin() + 20000, r.begin(), r.end());
    return b;
}

// How addItem hands an item to the writer; each value has its own case there.
enum class Source { File, Memory, Handle, Pipe, Folder };

// One entry to write and what it must read back as. method is the expected compression method: 8
// for deflated, 0 for stored.
struct Item {
    std::wstring name;       // as given
    std::string storedName;  // as the archive holds it (UTF-8)
    Source source;
    Bytes content;
    unsigned method;
};

// Tests compare these by index with zipfile's entries and the raw walk's entries, so the archive
// must keep this order. Names ending .zip or .gz expect method 0 and the rest expect 8, whatever
// their source. Backslashes must come out as slashes, and the folder must gain a trailing slash.
std::vector<Item> standardItems()
{
    return {
        {L"notes.txt", "notes.txt", Source::Memory, textBytes(5000, 1), 8},
        {L"docs", "docs/", Source::Folder, {}, 0},
        {L"inner.zip", "inner.zip", Source::Memory, randomBytes(3000, 2), 0},
        {L"data.gz", "data.gz", Source::File, randomBytes(2000, 3), 0},
        {L"big\\sub\\seventy.bin", "big/sub/seventy.bin", Source::File, seventyKiB(), 8},
        {L"empty.txt", "empty.txt", Source::File, {}, 8},
        {L"r\u00e9sum\u00e9 \u2713/na\u00efve.txt", "r\xc3\xa9sum\xc3\xa9 \xe2\x9c\x93/na\xc3\xafve.txt", Source::Memory,
         textBytes(700, 4), 8},
        {L"handle.xml", "handle.xml", Source::Handle, textBytes(1500, 5), 8},
        {L"piped.txt", "piped.txt", Source::Pipe, textBytes(3000, 6), 8},
    };
}

// Adds one item; files for file and handle sources are made in dir.
ZRESULT addItem(HZIP hz, const Item& item, const svtrtest::ScopedTempDir& dir, unsigned index)
{
    switch (item.source) {
    case Source::Folder:
        return ZipAddFolder(hz, item.name.c_str());
    case Source::Memory:
        return ZipAdd(hz, item.name.c_str(), const_cast<unsigned char*>(item.content.data()),
                      static_cast<unsigned>(item.content.size()));
    case Source::File: {
        // The index keeps each item's source file apart in the shared directory.
        std::string path = dir.file("src" + std::to_string(index));
        svtrtest::writeFile(path, item.content);
        return ZipAdd(hz, item.name.c_str(), wide(path).c_str());
    }
    case Source::Handle: {
        std::string path = dir.file("src" + std::to_string(index));
        svtrtest::writeFile(path, item.content);
        HANDLE h = CreateFile(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // A seekable handle is read from its beginning wherever it stands.
        SetFilePointer(h, 100, nullptr, FILE_BEGIN);
        ZRESULT r = ZipAddHandle(hz, item.name.c_str(), h);
        EXPECT_TRUE(CloseHandle(h));
        return r;
    }
    case Source::Pipe: {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // The content is written before the writer reads anything, so an item larger than the
        // pipe's buffer would block this write.
        EXPECT_LT(item.content.size(), 60000u);  // fits the pipe's buffer
        if (!item.content.empty()) {
            EXPECT_EQ(::write(fds[1], item.content.data(), item.content.size()),
                      static_cast<ssize_t>(item.content.size()));
        }
        ::close(fds[1]);
        // The write end is already closed, so the writer meets end of input after the content and
        // has no size in advance.
        HANDLE h = HandleFromDescriptor(fds[0]);
        ZRESULT r = ZipAddHandle(hz, item.name.c_str(), h);
        CloseHandle(h);
        ::close(fds[0]);
        return r;
    }
    }
    // Reached only by a value outside the enum.
    return ZR_ARGS;
}

// Finishes a memory archive and gives a copy of it (the block goes with the handle).
Bytes finishMemoryArchive(HZIP hz)
{
    // ZipGetMemory finishes the archive. The bytes are copied before CloseZipZ because the block
    // belongs to the handle. A null block gives an empty copy.
    void* block = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(ZipGetMemory(hz, &block, &length), ZR_OK);
    EXPECT_NE(block, nullptr);
    Bytes copy;
    if (block)
        copy.assign(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + length);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    return copy;
}

enum class Output { File, Pipe, Memory };

const char* outputName(Output o)
{
    return o == Output::File ? "file" : o == Output::Pipe ? "pipe" : "memory";
}

// Writes the items through the output kind into the file `archive`.
void writeArchive(Output output, const std::string& archive, const std::vector<Item>& items,
                  const svtrtest::ScopedTempDir& dir, const char* password)
{
    // Every item is added even after a failure, and each failure is reported with its stored name.
    auto addAll = [&](HZIP hz) {
        for (unsigned i = 0; i < items.size(); ++i)
            EXPECT_EQ(addItem(hz, items[i], dir, i), ZR_OK) << "adding " << items[i].storedName;
    };
    if (output == Output::File) {
        // A seekable output, so local headers can be rewritten after each entry.
        HZIP hz = CreateZip(wide(archive).c_str(), password);
        ASSERT_NE(hz, nullptr) << lasterrorZ;
        addAll(hz);
        EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    } else if (output == Output::Pipe) {
        // cat writing the archive gives an output that cannot seek, so sizes must go in data
        // descriptors.
        FILE* reader = ::popen(("cat > " + shellQuote(archive)).c_str(), "w");
        ASSERT_NE(reader, nullptr);
        HANDLE h = HandleFromDescriptor(::fileno(reader));
        HZIP hz = CreateZipHandle(h, password);
        ASSERT_NE(hz, nullptr) << lasterrorZ;
        addAll(hz);
        EXPECT_EQ(CloseZipZ(hz), ZR_OK);
        EXPECT_TRUE(CloseHandle(h));
        // pclose waits for cat to exit and gives its status, which must be 0 for the archive file
        // to be complete.
        EXPECT_EQ(::pclose(reader), 0);
    } else {
        // A null buffer with a size of 1 MiB; finishMemoryArchive later gets the block back from
        // ZipGetMemory.
        HZIP hz = CreateZip(nullptr, 1u << 20, password);
        ASSERT_NE(hz, nullptr) << lasterrorZ;
        addAll(hz);
        svtrtest::writeFile(archive, finishMemoryArchive(hz));
    }
}

// Expected external attributes for folders, for sources backed by a file on disk, and for the rest
// (memory and pipe).
std::uint32_t attributesOf(const Item& item)
{
    switch (item.source) {
    case Source::Folder: return 0x41C00010u;
    case Source::File:
    case Source::Handle: return 0x81800020u;  // archive bit; regular file the owner may read and write
    default: return 0x80000000u;
    }
}

std::uint32_t le32At(const Bytes& b, std::size_t at)
{
    return ziporacle::le32(b, at);
}

// Runs the same checks once for each output kind: file, pipe and memory.
class ZipWriterOutputs : public ::testing::TestWithParam<Output> {};

TEST_P(ZipWriterOutputs, EveryEntryReadsBackThroughTheOracles)
{
    const Output output = GetParam();
    svtrtest::ScopedTempDir dir;
    const std::string archive = dir.file("out.zip");
    const std::vector<Item> items = standardItems();
    writeArchive(output, archive, items, dir, nullptr);
    // Only the pipe output cannot seek.
    const bool seekable = output != Output::Pipe;

    // unzip -t decompresses every entry and checks its CRC.
    svtrtest::CommandResult test = svtrtest::run("unzip -t " + shellQuote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    ziporacle::PyResult py = readWithZipfile(archive);
    ASSERT_EQ(py.exitCode, 0) << py.output;
    // Index i below pairs the item, zipfile's entry and the raw entry, so all three counts must
    // match first.
    ASSERT_EQ(py.entries.size(), items.size());
    Bytes bytes = svtrtest::readFile(archive);
    RawArchive raw = parseArchive(bytes);
    ASSERT_EQ(raw.entries.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const ziporacle::PyEntry& e = py.entries[i];
        const RawEntry& r = raw.entries[i];
        SCOPED_TRACE(item.storedName);
        EXPECT_EQ(e.name, item.storedName);
        EXPECT_EQ(e.method, item.method);
        EXPECT_EQ(e.externalAttributes, attributesOf(item));
        // zipfile splits the made-by field into version 23 and system 11. The raw field holds
        // both, 11 in the high byte and 23 in the low, which gives 0x0B17.
        EXPECT_EQ(e.versionMadeBy, 23u);
        EXPECT_EQ(e.systemMadeBy, 11u);
        EXPECT_EQ(r.versionMadeBy, 0x0B17u);
        // Only a name with a character outside this set, here the résumé one, expects the UTF-8
        // flag bit 0x0800.
        const bool ascii = item.name.find_first_not_of(L" !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~") == std::wstring::npos;
        const unsigned utf8 = ascii ? 0 : 0x0800;
        // Folders hold no data, so size, compressed size and CRC are all zero.
        if (item.source == Source::Folder) {
            EXPECT_TRUE(e.folder);
            EXPECT_EQ(e.size, 0u);
            EXPECT_EQ(e.compressedSize, 0u);
            EXPECT_EQ(e.crc, 0u);
        } else {
            EXPECT_EQ(e.content, item.content);
        }
        // Flags: the rewritten local header when the output can seek, else data descriptors.
        unsigned expected = seekable ? (item.method == 8 ? 0x0002 : 0) : 0x0008;
        // Seekable output: deflated entries carry bit 1 and stored ones carry no flag. Pipe
        // output: every entry carries bit 3, the data-descriptor bit.
        EXPECT_EQ(e.flags, expected | utf8);
        EXPECT_EQ(r.localFlags, r.centralFlags);
        // A signed descriptor is present exactly when the output could not seek.
        EXPECT_EQ(r.descriptor, !seekable);
        // When the writer could seek, the local header repeats the central CRC and sizes;
        // otherwise the descriptor does.
        if (seekable) {
            EXPECT_EQ(r.localCrc, r.crc);
            EXPECT_EQ(r.localCompressedSize, r.compressedSize);
            EXPECT_EQ(r.localSize, r.size);
        } else {
            EXPECT_EQ(r.descriptorCrc, r.crc);
            EXPECT_EQ(r.descriptorCompressedSize, r.compressedSize);
            EXPECT_EQ(r.descriptorSize, r.size);
            // A deflated entry on a stream keeps a local compressed size of 0, since the size is
            // unknown when the header goes out.
            if (item.method == 8) {
                EXPECT_EQ(r.localCompressedSize, 0u);
            }
        }
        // Stored data is the content unchanged, so its compressed size is the content size.
        if (item.method == 0) {
            EXPECT_EQ(r.compressedSize, item.content.size());
        }
        // Extended timestamps: all three times locally, the last write centrally.
        ASSERT_EQ(r.localExtra.size(), 17u);
        // Local field of 17 bytes: ID 0x5455 written as 55 54, data length 13, flag 7 for all
        // three times, then three 4-byte times. The central field of 9 bytes has the same ID and
        // flag, length 5 and one time.
        EXPECT_EQ(Bytes(r.localExtra.begin(), r.localExtra.begin() + 5), (Bytes{0x55, 0x54, 13, 0, 7}));
        ASSERT_EQ(r.centralExtra.size(), 9u);
        EXPECT_EQ(Bytes(r.centralExtra.begin(), r.centralExtra.begin() + 5), (Bytes{0x55, 0x54, 5, 0, 7}));
        // The central time must equal the first local time. Both sit at offset 5, after the 4-byte
        // field header and the flag byte.
        EXPECT_EQ(le32At(r.centralExtra, 5), le32At(r.localExtra, 5));
    }
    // The end record's count agrees with the entries found.
    EXPECT_EQ(raw.entryCount, items.size());

    // zipinfo -v must read the made-by field as version 2.3 from NTFS and find the UT subfield in
    // both headers.
    svtrtest::CommandResult info = svtrtest::run("zipinfo -v " + shellQuote(archive));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("version of encoding software:                   2.3"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("file system or operating system of origin:      NTFS"), std::string::npos);
    EXPECT_NE(info.output.find("(UT extra field modtime)"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("subfield with ID 0x5455 (universal time) and 5 data bytes"), std::string::npos);
    EXPECT_NE(info.output.find("The local extra field has UTC/GMT modification/access/creation times"),
              std::string::npos);

    if (output == Output::Pipe) {
        // A stream reader takes the first entry without the central directory.
        std::string first = dir.file("first.txt");
        // funzip reads the first entry from standard input. Here that is notes.txt, deflated,
        // followed by its data descriptor.
        svtrtest::CommandResult f = svtrtest::run("funzip < " + shellQuote(archive) + " > " + shellQuote(first));
        EXPECT_EQ(f.exitCode, 0) << f.output;
        EXPECT_EQ(svtrtest::readFile(first), items[0].content);
    }
}

// Instances are named file, pipe and memory through outputName.
INSTANTIATE_TEST_SUITE_P(Outputs, ZipWriterOutputs, ::testing::Values(Output::File, Output::Pipe, Output::Memory),
                         [](const ::testing::TestParamInfo<Output>& info) { return std::string(outputName(info.param)); });

class ZipWriterEncryption : public ::testing::TestWithParam<Output> {};

TEST_P(ZipWriterEncryption, PasswordProtectsEveryEntryButFolders)
{
    const Output output = GetParam();
    svtrtest::ScopedTempDir dir;
    const std::string archive = dir.file("secret.zip");
    const std::vector<Item> items = standardItems();
    // A password with non-ASCII UTF-8 bytes, handed to the writer as bytes.
    const char* password = "s3cr\xc3\xa9t";
    writeArchive(output, archive, items, dir, password);

    svtrtest::CommandResult test = svtrtest::run("unzip -t -P " + shellQuote(password) + " " + shellQuote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // A wrong password must fail unzip's check and be reported as incorrect.
    svtrtest::CommandResult wrong = svtrtest::run("unzip -t -P wrong " + shellQuote(archive));
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;
    EXPECT_NE(wrong.output.find("incorrect password"), std::string::npos) << wrong.output;

    ziporacle::PyResult py = readWithZipfile(archive, password);
    ASSERT_EQ(py.exitCode, 0) << py.output;
    ziporacle::PyResult bad = readWithZipfile(archive, "wrong");
    // read_zip.py must exit with 3 and report a bad password when decryption fails.
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_NE(bad.output.find("Bad password"), std::string::npos) << bad.output;

    Bytes bytes = svtrtest::readFile(archive);
    RawArchive raw = parseArchive(bytes);
    ASSERT_EQ(raw.entries.size(), items.size());
    ASSERT_EQ(py.entries.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const RawEntry& r = raw.entries[i];
        SCOPED_TRACE(item.storedName);
        // The UTF-8 bit is taken from the archive here, since the output test already checks when
        // it is set.
        const unsigned utf8 = r.centralFlags & 0x0800;
        if (item.source == Source::Folder) {
            // Never encrypted: no header, no data.
            EXPECT_EQ(r.centralFlags & 1, 0u);
            EXPECT_EQ(r.compressedSize, 0u);
            continue;
        }
        EXPECT_EQ(py.entries[i].content, item.content);
        // 9 is bit 0 (encrypted) plus bit 3 (data descriptor). It is expected on every output,
        // seekable or not, both centrally and locally.
        EXPECT_EQ(r.centralFlags, 9u | utf8);
        EXPECT_EQ(r.localFlags, 9u | utf8);
        EXPECT_TRUE(r.descriptor);
        EXPECT_EQ(r.descriptorCompressedSize, r.compressedSize);
        if (item.method == 0) {
            // Stored encrypted data is the content plus the 12-byte encryption header.
            EXPECT_EQ(r.compressedSize, item.content.size() + 12);
        }
        // The twelfth header byte, decrypted, is the high byte of the DOS time.
        std::uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
        // The keys start at the traditional PKWARE values and are stirred with each password byte.
        // The 12 header bytes are then decrypted in order, each plain byte fed back into the keys,
        // so plain ends as the twelfth.
        for (const char* p = password; *p; ++p)
            update_keys(keys, static_cast<unsigned char>(*p));
        unsigned char plain = 0;
        for (int k = 0; k < 12; ++k) {
            plain = static_cast<unsigned char>(bytes[r.dataStart + k] ^ decrypt_byte(keys));
            update_keys(keys, plain);
        }
        // With a data descriptor, the check byte is the DOS time's second byte. For example, a
        // dosTime of 0x52CF7BC0 needs 0x7B.
        EXPECT_EQ(plain, (r.dosTime >> 8) & 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ZipWriterEncryption, ::testing::Values(Output::File, Output::Pipe, Output::Memory),
                         [](const ::testing::TestParamInfo<Output>& info) { return std::string(outputName(info.param)); });

// Fills a writer-allocated memory archive of 1 MiB through fill and returns a copy. It returns an
// empty result when creation fails.
Bytes memoryArchive(const std::function<void(HZIP)>& fill, const char* password = nullptr)
{
    HZIP hz = CreateZip(nullptr, 1u << 20, password);
    EXPECT_NE(hz, nullptr);
    if (!hz)
        return {};
    fill(hz);
    return finishMemoryArchive(hz);
}

TEST(ZipWriterEncryption, TwoArchivesOfTheSameContentDifferInTheirHeaders)
{
    Bytes data = textBytes(1000, 9);
    auto fill = [&](HZIP hz) { EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 1000), ZR_OK); };
    Bytes first = memoryArchive(fill, "pw");
    Bytes second = memoryArchive(fill, "pw");
    RawArchive a = parseArchive(first), b = parseArchive(second);
    ASSERT_EQ(a.entries.size(), 1u);
    ASSERT_EQ(b.entries.size(), 1u);
    Bytes headerA(first.begin() + a.entries[0].dataStart, first.begin() + a.entries[0].dataStart + 12);
    Bytes headerB(second.begin() + b.entries[0].dataStart, second.begin() + b.entries[0].dataStart + 12);
    // Only the first 11 header bytes must differ, since they come from random data. The twelfth is
    // the check byte taken from the DOS time, and it can match.
    EXPECT_NE(Bytes(headerA.begin(), headerA.begin() + 11), Bytes(headerB.begin(), headerB.begin() + 11));
}

TEST(ZipWriterEdges, EmptyArchiveIsTheEndRecordAlone)
{
    // With no entries there is nothing but the 22-byte end record: its signature, then zero
    // counts, sizes and offset.
    Bytes archive = memoryArchive([](HZIP) {});
    Bytes expected(22, 0);
    expected[0] = 0x50;
    expected[1] = 0x4B;
    expected[2] = 5;
    expected[3] = 6;
    EXPECT_EQ(archive, expected);
}

TEST(ZipWriterEdges, HandleOutputAfterOtherBytesShiftsEveryOffset)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("prefixed.zip");
    // The writer starts at the handle's position, which is 333 bytes into the file, after the
    // prefix written here.
    const unsigned prefix = 333;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    Bytes junk = randomBytes(prefix, 10);
    ASSERT_EQ(::write(fd, junk.data(), prefix), static_cast<ssize_t>(prefix));
    HANDLE h = HandleFromDescriptor(fd);
    HZIP hz = CreateZipHandle(h, nullptr);
    ASSERT_NE(hz, nullptr);
    Bytes a = textBytes(4000, 11), b = randomBytes(500, 12);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", a.data(), 4000), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"b.zip", b.data(), 500), ZR_OK);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    CloseHandle(h);
    ::close(fd);

    Bytes bytes = svtrtest::readFile(path);
    RawArchive raw = parseArchive(bytes);
    ASSERT_EQ(raw.entries.size(), 2u);
    // Offsets count from the file's start, so the first entry sits at 333 and the second after it.
    EXPECT_EQ(raw.entries[0].offset, prefix);
    EXPECT_GT(raw.entries[1].offset, prefix);
    // The end record is the last 22 bytes and follows the directory directly, so the directory
    // must end 22 bytes before the file does.
    EXPECT_EQ(raw.directoryOffset + raw.directorySize + 22, bytes.size());
    // The in-place rewrite went to the right place: the local headers hold the real sizes.
    EXPECT_EQ(raw.entries[0].localCompressedSize, raw.entries[0].compressedSize);
    // Flag 2 is the deflated, seekable case; a descriptor would have set bit 3.
    EXPECT_EQ(raw.entries[0].localFlags, 2u);
    svtrtest::CommandResult test = svtrtest::run("unzip -t " + shellQuote(path));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    ziporacle::PyResult py = readWithZipfile(path);
    ASSERT_EQ(py.exitCode, 0) << py.output;
    ASSERT_EQ(py.entries.size(), 2u);
    EXPECT_EQ(py.entries[0].content, a);
    EXPECT_EQ(py.entries[1].content, b);
}

TEST(ZipWriterEdges, MemoryBlockOfNBytesHoldsAtMostNMinusOne)
{
    Bytes data = textBytes(2000, 13);
    Bytes whole = memoryArchive([&](HZIP hz) { EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 2000), ZR_OK); });
    ASSERT_GT(whole.size(), 22u);
    // n is the size of the whole archive holding this one 2000-byte entry.
    const unsigned n = static_cast<unsigned>(whole.size());

    // N - 1 bytes of archive need a block of N (given room to spare here, so that a second
    // directory would show).
    Bytes block(n + 4096, 0xEE);
    // The buffer is 4096 bytes longer than the size the writer is told, and it is filled with
    // 0xEE, so any byte written past the stated size would show.
    HZIP hz = CreateZip(block.data(), n + 1024, nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 2000), ZR_OK);
    void* got = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(ZipGetMemory(hz, &got, &length), ZR_OK);
    // The archive lies in the caller's block, not in a copy.
    EXPECT_EQ(got, block.data());
    EXPECT_EQ(length, n);
    // A second call, and the close after it, write no second directory.
    EXPECT_EQ(ZipGetMemory(hz, &got, &length), ZR_OK);
    EXPECT_EQ(length, n);
    // After ZipGetMemory the archive is ended: additions give ZR_ENDED, and lasterrorZ takes the
    // same value.
    EXPECT_EQ(ZipAdd(hz, L"late.txt", data.data(), 10), ZR_ENDED);
    EXPECT_EQ(lasterrorZ, ZR_ENDED);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    // Only one entry lies in the first n bytes. Every byte past n, both in the stated spare room
    // and in the hidden tail, must still be 0xEE.
    EXPECT_EQ(parseArchive(Bytes(block.begin(), block.begin() + n)).entries.size(), 1u);
    for (std::size_t i = n; i < block.size(); ++i)
        EXPECT_EQ(block[i], 0xEE) << i;

    // A block of N + 1 bytes takes the archive of N.
    Bytes tight(n + 8, 0xEE);
    // A stated size of n + 1 leaves the one spare byte the writer needs.
    hz = CreateZip(tight.data(), n + 1, nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 2000), ZR_OK);
    EXPECT_EQ(ZipGetMemory(hz, &got, &length), ZR_OK);
    EXPECT_EQ(length, n);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);

    // A block of exactly N bytes cannot take the end record.
    Bytes exact(n + 8, 0xEE);
    // With a stated size of n the archive would fill the block exactly, so the end record is
    // refused with ZR_WRITE and nothing past n changes.
    hz = CreateZip(exact.data(), n, nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 2000), ZR_OK);
    EXPECT_EQ(ZipGetMemory(hz, &got, &length), ZR_WRITE);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    for (std::size_t i = n; i < exact.size(); ++i)
        EXPECT_EQ(exact[i], 0xEE) << i;

    // Data that overruns the block fails its addition, and the archive takes nothing more.
    Bytes small(200, 0xEE);
    // 100 bytes are stated in a 200-byte buffer, and 5000 noise bytes cannot fit.
    hz = CreateZip(small.data(), 100, nullptr);
    ASSERT_NE(hz, nullptr);
    Bytes big = randomBytes(5000, 14);
    // The overrun fails with ZR_MEMSIZE. Later additions, of data or a folder, give ZR_FAILED.
    EXPECT_EQ(ZipAdd(hz, L"big.bin", big.data(), 5000), ZR_MEMSIZE);
    EXPECT_EQ(ZipAdd(hz, L"x", big.data(), 1), ZR_FAILED);
    EXPECT_EQ(ZipAddFolder(hz, L"d"), ZR_FAILED);
    // The archive still ends with its directory: the earlier entries (none here) stay readable.
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    // A 100-byte block holds at most 99 bytes, so index 99 onward must be untouched.
    for (std::size_t i = 99; i < small.size(); ++i)
        EXPECT_EQ(small[i], 0xEE) << i;
}

TEST(ZipWriterEdges, GetMemoryOfAFileArchiveFinishesItAndRefuses)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("f.zip");
    HZIP hz = CreateZip(wide(path).c_str(), nullptr);
    ASSERT_NE(hz, nullptr);
    Bytes data = textBytes(100, 15);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 100), ZR_OK);
    // got starts non-null so the call can be seen to clear it.
    void* got = reinterpret_cast<void*>(1);
    unsigned long length = 0;
    // A file archive has no block. The call gives ZR_NOTMMAP and a null pointer, and sets the
    // length to the finished file's size, which closing must not change.
    EXPECT_EQ(ZipGetMemory(hz, &got, &length), ZR_NOTMMAP);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(length, svtrtest::fileSize(path));
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    EXPECT_EQ(svtrtest::fileSize(path), length);
    svtrtest::CommandResult test = svtrtest::run("unzip -t " + shellQuote(path));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

TEST(ZipWriterEdges, StoredEntryOfUnknownSizeOnAStreamMustBeEmpty)
{
    svtrtest::ScopedTempDir dir;
    // A pipe output, so sizes go in data descriptors.
    FILE* sink = ::popen(("cat > " + shellQuote(dir.file("s.zip"))).c_str(), "w");
    ASSERT_NE(sink, nullptr);
    HANDLE h = HandleFromDescriptor(::fileno(sink));
    HZIP hz = CreateZipHandle(h, nullptr);
    ASSERT_NE(hz, nullptr);
    // Feeds content through a pipe and adds it with an announced size, where 0 stands for unknown.
    auto addPiped = [&](const wchar_t* name, const Bytes& content, unsigned announced) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        if (!content.empty()) {
            EXPECT_EQ(::write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
        }
        ::close(fds[1]);
        HANDLE in = HandleFromDescriptor(fds[0]);
        ZRESULT r = ZipAddHandle(hz, name, in, announced);
        CloseHandle(in);
        ::close(fds[0]);
        return r;
    };
    Bytes data = randomBytes(300, 16);
    // .zip names are stored, and on a stream a stored entry needs its size in advance: empty with
    // 0, or a correct announced size. A wrong size, or an unknown size with content, is refused
    // with ZR_NOCHANGE. A deflated name accepts an unknown size.
    EXPECT_EQ(addPiped(L"empty.zip", {}, 0), ZR_OK);
    EXPECT_EQ(addPiped(L"announced.zip", data, 300), ZR_OK);
    EXPECT_EQ(addPiped(L"wrong.zip", data, 200), ZR_NOCHANGE);
    EXPECT_EQ(addPiped(L"unknown.zip", data, 0), ZR_NOCHANGE);
    EXPECT_EQ(addPiped(L"deflated.bin", data, 0), ZR_OK);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    CloseHandle(h);
    EXPECT_EQ(::pclose(sink), 0);
    ziporacle::PyResult py = readWithZipfile(dir.file("s.zip"));
    ASSERT_EQ(py.exitCode, 0) << py.output;
    // Refused entries leave nothing, and later additions still work, so empty.zip, announced.zip
    // and deflated.bin remain.
    ASSERT_EQ(py.entries.size(), 3u);
    EXPECT_EQ(py.entries[0].name, "empty.zip");
    EXPECT_EQ(py.entries[1].content, data);
    EXPECT_EQ(py.entries[2].content, data);
}

TEST(ZipWriterEdges, ResultTextsAndHandleChecks)
{
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    // The result is the full message length, 21 for ZR_WRITE, whatever the buffer. A 6-byte buffer
    // takes the first 5 characters and a terminating null.
    EXPECT_EQ(FormatZipMessageZ(ZR_WRITE, buffer, 6), 21u);
    EXPECT_STREQ(buffer, "Error");
    // A null buffer of size 0 only measures the message.
    EXPECT_EQ(FormatZipMessageZ(ZR_WRITE, nullptr, 0), 21u);
    EXPECT_EQ(FormatZipMessageZ(0x123, nullptr, 0), 23u);
    char text[80];
    // Unknown codes give "unknown zip result code", which is 23 characters.
    EXPECT_EQ(FormatZipMessageZ(0x80000000u, text, sizeof text), 23u);
    EXPECT_STREQ(text, "unknown zip result code");
    unsigned length42 = FormatZipMessageZ(ZR_ZMODE, text, sizeof text);
    EXPECT_EQ(length42, 42u);
    EXPECT_STREQ(text, "Caller: mixing creation and opening of zip");

    // Code 1 stands for the last result.
    EXPECT_EQ(ZipAddFolder(nullptr, L"d"), ZR_ARGS);
    EXPECT_EQ(lasterrorZ, ZR_ARGS);
    // ZR_RECENT formats lasterrorZ, here ZR_ARGS from the null handle.
    FormatZipMessageZ(ZR_RECENT, text, sizeof text);
    EXPECT_STREQ(text, "Caller: faulty arguments");

    // Only live handles made by the create calls count.
    int notAHandle[4] = {2, 0, 0, 0};
    // A made-up block is not a handle and is refused with ZR_ZMODE; a closed handle no longer
    // counts either.
    EXPECT_FALSE(IsZipHandleZ(nullptr));
    EXPECT_FALSE(IsZipHandleZ(notAHandle));
    EXPECT_EQ(ZipAddFolder(reinterpret_cast<HZIP>(notAHandle), L"d"), ZR_ZMODE);
    EXPECT_EQ(CloseZipZ(reinterpret_cast<HZIP>(notAHandle)), ZR_ZMODE);
    EXPECT_EQ(CloseZipZ(nullptr), ZR_ARGS);
    // The output arguments are set to null and 0 even when the handle is null.
    void* got = reinterpret_cast<void*>(1);
    unsigned long length = 7;
    EXPECT_EQ(ZipGetMemory(nullptr, &got, &length), ZR_ARGS);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(length, 0u);
    HZIP hz = CreateZip(nullptr, 1000, nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_TRUE(IsZipHandleZ(hz));
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    EXPECT_FALSE(IsZipHandleZ(hz));

    // Bad arguments write nothing.
    EXPECT_EQ(CreateZip(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(lasterrorZ, ZR_MEMSIZE);
    EXPECT_EQ(CreateZip(static_cast<const wchar_t*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(lasterrorZ, ZR_ARGS);
    EXPECT_EQ(CreateZip(L"/nonexistent-folder/x.zip", nullptr), nullptr);
    EXPECT_EQ(lasterrorZ, ZR_NOFILE);
    hz = CreateZip(nullptr, 1000, nullptr);
    ASSERT_NE(hz, nullptr);
    char one = 'x';
    // Empty or null names, null data, zero length, a null source path, a missing source file, and
    // invalid or null handles are each refused.
    EXPECT_EQ(ZipAdd(hz, L"", &one, 1), ZR_ARGS);
    EXPECT_EQ(ZipAdd(hz, nullptr, &one, 1), ZR_ARGS);
    EXPECT_EQ(ZipAdd(hz, L"a", nullptr, 1), ZR_ARGS);
    EXPECT_EQ(ZipAdd(hz, L"a", &one, 0), ZR_ARGS);
    EXPECT_EQ(ZipAdd(hz, L"a", static_cast<const wchar_t*>(nullptr)), ZR_ARGS);
    EXPECT_EQ(ZipAdd(hz, L"a", L"/nonexistent-file"), ZR_NOFILE);
    EXPECT_EQ(ZipAddHandle(hz, L"a", INVALID_HANDLE_VALUE), ZR_ARGS);
    EXPECT_EQ(ZipAddHandle(hz, L"a", nullptr), ZR_ARGS);
    void* block = nullptr;
    EXPECT_EQ(ZipGetMemory(hz, &block, &length), ZR_OK);
    // The refusals wrote nothing, so the archive is the bare 22-byte end record.
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
}

TEST(ZipWriterEdges, HasZipSuffixStoresOnlyCompressedKinds)
{
    struct Case {
        const wchar_t* name;
        bool stored;
    } cases[] = {
        {L"archive.ZIP", true}, {L"x.Tgz", true}, {L".zip", true}, {L"a.Z", true}, {L"b.gz", true},
        {L"c.arj", true}, {L"d.lzh", true}, {L"e.zoo", true}, {L"f.arc", true},
        {L"zip", false}, {L"a.zip/b", false}, {L"a.zipx", false}, {L"a.z", true}, {L"a.jpeg", false},
        {L"x", false}, {L"", false},
    };
    // Matching ignores case and needs the suffix after a dot at the very end. .ZIP, .Tgz, a bare
    // .zip, a.Z and a.z count; zip, a.zipx and a.zip/b do not.
    for (const Case& c : cases)
        EXPECT_EQ(HasZipSuffix(c.name), c.stored) << std::string(c.name, c.name + std::wcslen(c.name));
}

TEST(ZipWriterFailures, FullDeviceFailsTheAdditionAndEveryLaterOne)
{
    // /dev/full opens, but its writes fail, so the first entry fails with ZR_WRITE.
    HZIP hz = CreateZip(L"/dev/full", nullptr);
    ASSERT_NE(hz, nullptr) << lasterrorZ;
    Bytes data = textBytes(100, 17);
    EXPECT_EQ(ZipAdd(hz, L"a.txt", data.data(), 100), ZR_WRITE);
    // After a write failure, additions give ZR_FAILED and lasterrorZ follows them. CloseZipZ then
    // reports ZR_WRITE and sets lasterrorZ to it.
    EXPECT_EQ(ZipAdd(hz, L"b.txt", data.data(), 100), ZR_FAILED);
    EXPECT_EQ(ZipAddFolder(hz, L"d"), ZR_FAILED);
    EXPECT_EQ(lasterrorZ, ZR_FAILED);
    EXPECT_EQ(CloseZipZ(hz), ZR_WRITE);
    EXPECT_EQ(lasterrorZ, ZR_WRITE);
}

// A file that stops growing partway through an entry's data (a file size limit): the short
// write fails the entry, stored or deflated, and the archive takes nothing more.
TEST(ZipWriterFailures, ShortWriteInsideAnEntryFailsIt)
{
    svtrtest::ScopedTempDir dir;
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that passing the size limit fails the write instead of ending the
    // process.
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    const Bytes data = randomBytes(5000, 22);
    for (const wchar_t* name : {L"deflated.bin", L"stored.zip"}) {
        const std::string path = dir.file("limited.zip");
        HZIP hz = CreateZip(wide(path).c_str(), nullptr);
        ASSERT_NE(hz, nullptr);
        struct rlimit limit = old;
        // The 300-byte limit holds only for the three writer calls and is restored before any
        // check runs.
        limit.rlim_cur = 300;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        ZRESULT added = ZipAdd(hz, name, const_cast<unsigned char*>(data.data()), 5000);
        ZRESULT later = ZipAddFolder(hz, L"d");
        ZRESULT closed = CloseZipZ(hz);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_EQ(added, ZR_WRITE) << name;
        EXPECT_EQ(later, ZR_FAILED);
        EXPECT_EQ(closed, ZR_WRITE);
        // The file stops exactly at the 300-byte limit, for both the deflated name and the stored
        // (.zip) one.
        EXPECT_EQ(svtrtest::fileSize(path), 300u);
    }
    ::signal(SIGXFSZ, oldHandler);
}

TEST(ZipWriterFailures, UnreadableSourceFailsItsEntry)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("src");
    svtrtest::writeFile(path, textBytes(500, 18));
    // A handle open for writing only: it seeks and tells its size, but reading fails.
    HANDLE h = CreateFile(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HZIP hz = CreateZip(nullptr, 100000, nullptr);
    ASSERT_NE(hz, nullptr);
    // A read failure gives ZR_READ but, unlike a write failure, leaves the archive usable: the
    // next addition succeeds and only ok.txt ends up in the result.
    EXPECT_EQ(ZipAddHandle(hz, L"src.txt", h), ZR_READ);
    CloseHandle(h);
    Bytes data = textBytes(100, 19);
    EXPECT_EQ(ZipAdd(hz, L"ok.txt", data.data(), 100), ZR_OK);
    Bytes archive = finishMemoryArchive(hz);
    svtrtest::writeFile(dir.file("a.zip"), archive);
    ziporacle::PyResult py = readWithZipfile(dir.file("a.zip"));
    ASSERT_EQ(py.exitCode, 0) << py.output;
    ASSERT_EQ(py.entries.size(), 1u);
    EXPECT_EQ(py.entries[0].name, "ok.txt");
}

TEST(ZipWriterFailures, NamesThatDoNotFitAreRefusedBeforeAnythingIsWritten)
{
    HZIP hz = CreateZip(nullptr, 1u << 20, nullptr);
    ASSERT_NE(hz, nullptr);
    char one = 'x';
    // Limits traced here: 1023 one-byte characters fit and 1024 do not. 600 é characters take 1200
    // UTF-8 bytes. A folder of 1023 characters plus its slash makes 1024.
    const std::wstring longest(1023, L'n');
    EXPECT_EQ(ZipAdd(hz, std::wstring(1024, L'n').c_str(), &one, 1), ZR_ARGS);
    // 1023 characters of two UTF-8 bytes each do not fit the 1024-byte field.
    EXPECT_EQ(ZipAdd(hz, std::wstring(600, L'\u00e9').c_str(), &one, 1), ZR_ARGS);
    // The folder's slash must fit too.
    EXPECT_EQ(ZipAddFolder(hz, longest.c_str()), ZR_ARGS);
    // A name that cannot be converted (a lone surrogate).
    EXPECT_EQ(ZipAdd(hz, L"bad\xD800name", &one, 1), ZR_ARGS);
    // Each refusal came before any byte was written, so the archive is still the bare 22-byte end
    // record.
    void* block = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(ZipGetMemory(hz, &block, &length), ZR_OK);
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);

    // The longest names that fit are taken.
    Bytes archive = memoryArchive([&](HZIP z) {
        // The limit is counted in stored bytes, slash included: 1023 for the file name and 1022
        // plus the slash for the folder.
        EXPECT_EQ(ZipAdd(z, longest.c_str(), &one, 1), ZR_OK);
        EXPECT_EQ(ZipAddFolder(z, std::wstring(1022, L'd').c_str()), ZR_OK);
    });
    RawArchive raw = parseArchive(archive);
    ASSERT_EQ(raw.entries.size(), 2u);
    EXPECT_EQ(raw.entries[0].name, std::string(1023, 'n'));
    EXPECT_EQ(raw.entries[1].name, std::string(1022, 'd') + "/");
}

TEST(ZipWriterFailures, The65536thEntryIsRefused)
{
    // 16 MiB leaves room for 65535 folder entries.
    HZIP hz = CreateZip(nullptr, 16u << 20, nullptr);
    ASSERT_NE(hz, nullptr);
    // 65535 entries is the most the end record's 16-bit count can hold.
    for (unsigned i = 0; i < 65535; ++i) {
        ZRESULT r = ZipAddFolder(hz, (L"d" + std::to_wstring(i)).c_str());
        if (r != ZR_OK) {
            ADD_FAILURE() << "entry " << i << " gave " << r;
            break;
        }
    }
    // The 65536th entry fails with ZR_WRITE and later ones with ZR_FAILED. The archive still
    // finishes with the first 65535, the last being d65534/.
    EXPECT_EQ(ZipAddFolder(hz, L"one-too-many"), ZR_WRITE);
    EXPECT_EQ(ZipAddFolder(hz, L"after"), ZR_FAILED);
    Bytes archive = finishMemoryArchive(hz);
    RawArchive raw = parseArchive(archive);
    EXPECT_EQ(raw.entryCount, 65535u);
    EXPECT_EQ(raw.entries.back().name, "d65534/");
}

TEST(ZipWriterFailures, NoOffsetPastFourGiB)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("far.zip");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file: the archive starts 256 bytes before 4 GiB.
    ASSERT_EQ(::lseek(fd, 0xFFFFFF00LL, SEEK_SET), 0xFFFFFF00LL);
    HANDLE h = HandleFromDescriptor(fd);
    HZIP hz = CreateZipHandle(h, nullptr);
    ASSERT_NE(hz, nullptr);
    Bytes small = randomBytes(10, 20), big = randomBytes(300, 21);
    // a.zip takes 62 bytes: a 30-byte local header, a 5-byte name, a 17-byte extra field and 10
    // stored bytes. The remaining 194 bytes are fewer than b.zip's 300, so b.zip fails with
    // ZR_WRITE and c.zip with ZR_FAILED.
    EXPECT_EQ(ZipAdd(hz, L"a.zip", small.data(), 10), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"b.zip", big.data(), 300), ZR_WRITE);
    EXPECT_EQ(ZipAdd(hz, L"c.zip", small.data(), 10), ZR_FAILED);
    EXPECT_EQ(CloseZipZ(hz), ZR_WRITE);
    CloseHandle(h);
    ::close(fd);
}

// Extended timestamps are true UTC, the DOS fields local time.
TEST(ZipWriterTimes, UtcInTheExtendedFieldLocalTimeInTheDosFields)
{
    // Kolkata is 5:30 ahead of UTC, so UTC and local times differ by a non-whole hour.
    svtrtest::ScopedTimeZone zone("Asia/Kolkata");
    svtrtest::ScopedTempDir dir;
    const std::string file = dir.file("dated.txt");
    const std::string old = dir.file("old.txt");
    svtrtest::writeFile(file, std::string("dated"));
    svtrtest::writeFile(old, std::string("old"));
    const std::time_t mtime = 1623751200;  // 2021-06-15 10:00:00 UTC, 15:30 in Kolkata
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct timespec before1980[2] = {{157766400, 0}, {157766400, 0}};  // 1975
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), before1980, 0), 0);

    const std::string archive = dir.file("t.zip");
    HZIP hz = CreateZip(wide(archive).c_str(), nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, L"dated.txt", wide(file).c_str()), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"old.txt", wide(old).c_str()), ZR_OK);
    const std::time_t start = std::time(nullptr);
    char one = 'x';
    EXPECT_EQ(ZipAdd(hz, L"now.txt", &one, 1), ZR_OK);
    const std::time_t end = std::time(nullptr);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);

    ziporacle::PyResult py = readWithZipfile(archive);
    ASSERT_EQ(py.exitCode, 0) << py.output;
    ASSERT_EQ(py.entries.size(), 3u);
    // The DOS fields show Kolkata time, so 10:00 UTC becomes 15:30.
    EXPECT_EQ(py.entries[0].dateTime, "2021-6-15-15-30-0");
    // A 1975 time cannot be written in DOS fields, which start in 1980, so it becomes midnight on
    // 1980-1-1.
    EXPECT_EQ(py.entries[1].dateTime, "1980-1-1-0-0-0");
    RawArchive raw = parseArchive(svtrtest::readFile(archive));
    // The extended field holds mtime itself, in UTC seconds, in both the local and the central
    // header.
    EXPECT_EQ(le32At(raw.entries[0].localExtra, 5), static_cast<std::uint32_t>(mtime));
    EXPECT_EQ(le32At(raw.entries[0].centralExtra, 5), static_cast<std::uint32_t>(mtime));
    // Now: UTC seconds in the extended field, the Kolkata clock in the DOS fields.
    const std::uint32_t now = le32At(raw.entries[2].centralExtra, 5);
    // The entry's time is taken between start and end, so its UTC seconds must fall in that range.
    EXPECT_GE(now, static_cast<std::uint32_t>(start));
    EXPECT_LE(now, static_cast<std::uint32_t>(end));
    std::time_t instant = now;
    struct tm local;
    ASSERT_NE(::localtime_r(&instant, &local), nullptr);
    char expected[64];
    // DOS times count seconds in twos, so 37 seconds reads back as 36.
    std::snprintf(expected, sizeof expected, "%d-%d-%d-%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2);
    EXPECT_EQ(py.entries[2].dateTime, expected);

    // zipinfo, in the same zone, shows the extended field's time as 15:30 local.
    svtrtest::CommandResult info = svtrtest::run("zipinfo -v " + shellQuote(archive));
    // The wanted text is the extended field's 10:00 UTC shown in the scoped zone.
    EXPECT_NE(info.output.find("2021 Jun 15 15:30:00"), std::string::npos) << info.output;
}

} // namespace
