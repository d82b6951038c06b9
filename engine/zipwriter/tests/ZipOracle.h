// What the zip writer's tests read back from an archive: Python's zipfile (through
// read_zip.py) for every entry and its content, and a small walk of the raw bytes for what
// zipfile does not show (local headers, data descriptors, the end record).
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziporacle {

// Raw archive and content bytes; zipfile's hex-encoded fields are turned into this type by
// fromHex.
typedef std::vector<unsigned char> Bytes;

// Test paths are ASCII.
inline std::wstring wide(const std::string& ascii)
{
    // Widens byte by byte with no decoding, which is why the input must be ASCII.
    return std::wstring(ascii.begin(), ascii.end());
}

// Bytes that do not compress (a fixed generator, so each seed gives the same bytes).
inline Bytes noise(std::size_t n, unsigned seed)
{
    // The same seed gives the same bytes. The state starts from the seed and advances by one
    // linear congruential step per byte, and each byte is taken from bits 23 to 30 of the state.
    // An n of 0 gives an empty vector.
    Bytes b(n);
    std::uint32_t s = seed * 2654435761u + 1;
    for (auto& c : b) {
        s = s * 1103515245u + 12345u;
        c = static_cast<unsigned char>(s >> 23);
    }
    return b;
}

// Reads two hex digits per byte. An odd trailing digit is dropped and an empty string gives no
// bytes. A pair that stoul cannot parse throws std::invalid_argument.
inline Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// One entry as read_zip.py reports it, in the script's order. content stays empty for folders.
struct PyEntry {
    std::string name;  // UTF-8
    unsigned flags = 0, method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0, compressedSize = 0;
    std::uint32_t externalAttributes = 0;
    unsigned versionMadeBy = 0, systemMadeBy = 0;
    std::string dateTime;  // Y-M-D-h-m-s
    Bytes extra;
    std::uint64_t offset = 0;
    bool folder = false;
    Bytes content;
};

// exitCode stays -1 until the script has run. entries is filled only when the script exits with 0.
struct PyResult {
    int exitCode = -1;
    std::string output;
    std::vector<PyEntry> entries;
};

// Runs read_zip.py on the archive, passing the password as an extra argument only when it is
// non-empty. Each output line is one entry of 13 tab-separated fields. A non-zero exit returns at
// once with the output but no entries. A line with any other field count throws.
inline PyResult readWithZipfile(const std::string& archive, const std::string& password = "")
{
    std::string cmd = std::string(svtrtest::python()) + " " + svtrtest::shellQuote(svtrtest::sourceDir()
                      + "/engine/zipwriter/tests/read_zip.py") + " " + svtrtest::shellQuote(archive);
    if (!password.empty())
        cmd += " " + svtrtest::shellQuote(password);
    svtrtest::CommandResult r = svtrtest::run(cmd);
    PyResult result;
    result.exitCode = r.exitCode;
    result.output = r.output;
    if (r.exitCode != 0)
        return result;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        // getline drops a final empty field, so a line ending in a tab yields 12 fields. The empty
        // content of a zero-length entry is put back as the 13th.
        if (!line.empty() && line.back() == '\t')
            f.push_back("");  // an empty entry's content
        if (f.size() != 13)
            throw std::runtime_error("unexpected line from read_zip.py: " + line);
        PyEntry e;
        Bytes name = fromHex(f[0]);
        e.name.assign(name.begin(), name.end());
        e.flags = std::stoul(f[1]);
        e.method = std::stoul(f[2]);
        e.crc = static_cast<std::uint32_t>(std::stoul(f[3]));
        e.size = std::stoull(f[4]);
        e.compressedSize = std::stoull(f[5]);
        e.externalAttributes = static_cast<std::uint32_t>(std::stoul(f[6]));
        e.versionMadeBy = std::stoul(f[7]);
        e.systemMadeBy = std::stoul(f[8]);
        e.dateTime = f[9];
        e.extra = fromHex(f[10]);
        e.offset = std::stoull(f[11]);
        // A '-' in place of content marks a folder; anything else is hex.
        e.folder = f[12] == "-";
        if (!e.folder)
            e.content = fromHex(f[12]);
        result.entries.push_back(e);
    }
    return result;
}

// Little-endian 16-bit read. It throws when at + 2 passes the end, so every read built on it is
// range-checked.
inline std::uint32_t le16(const Bytes& b, std::size_t at)
{
    if (at + 2 > b.size())
        throw std::runtime_error("archive too short");
    return b[at] | (b[at + 1] << 8);
}

// Two checked 16-bit reads, low half first. For example, bytes 50 4B 05 06 read as 0x06054B50.
inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Filled from the central header first, then from the local header it points to, then from a data
// descriptor if one follows the data.
struct RawEntry {
    std::string name;
    unsigned centralFlags = 0, method = 0;
    std::uint32_t dosTime = 0, crc = 0, compressedSize = 0, size = 0, externalAttributes = 0, offset = 0;
    unsigned versionMadeBy = 0;
    Bytes centralExtra;
    // From the local header.
    unsigned localFlags = 0;
    std::uint32_t localCrc = 0, localCompressedSize = 0, localSize = 0;
    Bytes localExtra;
    std::size_t dataStart = 0;  // in the archive's bytes
    bool descriptor = false;    // a signed data descriptor follows the data
    std::uint32_t descriptorCrc = 0, descriptorCompressedSize = 0, descriptorSize = 0;
};

// entryCount, directorySize and directoryOffset are copied straight from the end record.
struct RawArchive {
    unsigned entryCount = 0;
    std::uint32_t directorySize = 0, directoryOffset = 0;
    std::vector<RawEntry> entries;
};

// The archive's offsets are taken as offsets into b (so b is the whole file when the archive
// was written after other bytes).
inline RawArchive parseArchive(const Bytes& b)
{
    // The end record is looked for only in the last 22 bytes, which is its size with no archive
    // comment. An archive with a comment, or one shorter than 22 bytes, throws.
    if (b.size() < 22)
        throw std::runtime_error("no end record");
    std::size_t end = b.size() - 22;
    if (le32(b, end) != 0x06054B50)
        throw std::runtime_error("no end record at the end");
    RawArchive a;
    a.entryCount = le16(b, end + 10);
    a.directorySize = le32(b, end + 12);
    a.directoryOffset = le32(b, end + 16);
    // Central headers are walked one after another, each 46 bytes plus its name, extra and comment
    // lengths, for exactly the count the end record gives.
    std::size_t at = a.directoryOffset;
    for (unsigned i = 0; i < a.entryCount; ++i) {
        if (le32(b, at) != 0x02014B50)
            throw std::runtime_error("no central header");
        RawEntry e;
        e.versionMadeBy = le16(b, at + 4);
        e.centralFlags = le16(b, at + 8);
        e.method = le16(b, at + 10);
        e.dosTime = le32(b, at + 12);
        e.crc = le32(b, at + 16);
        e.compressedSize = le32(b, at + 20);
        e.size = le32(b, at + 24);
        unsigned nameLength = le16(b, at + 28), extraLength = le16(b, at + 30), commentLength = le16(b, at + 32);
        e.externalAttributes = le32(b, at + 38);
        e.offset = le32(b, at + 42);
        e.name.assign(b.begin() + at + 46, b.begin() + at + 46 + nameLength);
        e.centralExtra.assign(b.begin() + at + 46 + nameLength, b.begin() + at + 46 + nameLength + extraLength);
        at += 46 + nameLength + extraLength + commentLength;

        // A local header is 30 bytes plus its own name and extra lengths, which can differ from
        // the central ones, so the data start uses the local lengths.
        std::size_t l = e.offset;
        if (le32(b, l) != 0x04034B50)
            throw std::runtime_error("no local header for " + e.name);
        e.localFlags = le16(b, l + 6);
        e.localCrc = le32(b, l + 14);
        e.localCompressedSize = le32(b, l + 18);
        e.localSize = le32(b, l + 22);
        unsigned localName = le16(b, l + 26), localExtra = le16(b, l + 28);
        e.localExtra.assign(b.begin() + l + 30 + localName, b.begin() + l + 30 + localName + localExtra);
        e.dataStart = l + 30 + localName + localExtra;
        // The data's end comes from the central compressed size. A descriptor is recognised only
        // by its signature and needs all 16 bytes in range.
        std::size_t after = e.dataStart + e.compressedSize;
        if (after + 16 <= b.size() && le32(b, after) == 0x08074B50) {
            e.descriptor = true;
            e.descriptorCrc = le32(b, after + 4);
            e.descriptorCompressedSize = le32(b, after + 8);
            e.descriptorSize = le32(b, after + 12);
        }
        a.entries.push_back(e);
    }
    return a;
}

} // namespace ziporacle
