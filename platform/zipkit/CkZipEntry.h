// One entry of a CkZip archive. An entry object is a handle: it stays valid to destroy after
// its archive is closed, deleted or written, but then every operation on it fails.
#pragma once

#include "foundation/Compatibility.h"
#include "zipkit/CkByteData.h"
#include "zipkit/CkString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zipkit { struct Archive; }

// Receives an entry's uncompressed bytes piece by piece while it is inflated.
class CkInflateSink {
public:
    virtual ~CkInflateSink() {}
    // Takes the next piece; false stops the inflation (which then reports failure).
    // An exception thrown here leaves the inflation and reaches its caller.
    virtual bool put(const unsigned char* data, std::size_t size) = 0;
};

class CkZipEntry {
public:
    ~CkZipEntry();
    CkZipEntry(const CkZipEntry&) = delete;
    CkZipEntry& operator=(const CkZipEntry&) = delete;

    // True for directory entries (names ending in "/").
    bool get_IsDirectory() const;
    // The entry's name as UTF-8; false (and an empty string) when the entry is gone.
    bool get_FileName(CkString& name) const;
    // Renames the entry (UTF-8); false when another entry has the name or the entry is gone.
    bool put_FileName(const char* utf8Name);
    // The zip method number (0 stored, 8 deflated, ...); -1 when the entry is gone.
    int get_CompressionMethod() const;
    // The bytes the entry occupies in the archive (compressed); -1 when the entry is gone.
    std::int64_t get_CompressedSize() const;
    // The uncompressed size the archive claims (not checked until the entry is inflated);
    // -1 when the entry is gone.
    std::int64_t get_UncompressedSize() const;

    // Streams the uncompressed bytes into the sink, 64 KiB at a time; the entry is never
    // held whole in memory. False when the data is damaged (including a CRC mismatch),
    // cannot be decompressed, or the sink refused a piece.
    bool InflateTo(CkInflateSink& sink);
    // The uncompressed bytes into a buffer, refusing (false, buffer emptied) an entry that
    // grows past maxBytes; the buffer grows with the data, never by the size the archive
    // claims.
    bool Inflate(CkByteData& out, std::uint64_t maxBytes);

    // The entry's stored date and time: the local time kept in the archive, read back
    // exactly as put_FileDateTime wrote it (zip dates keep even seconds only).
    bool get_FileDateTime(SYSTEMTIME& dateTime) const;
    // False for a date a zip entry cannot hold (before 1980, after 2107, or out of range).
    bool put_FileDateTime(const SYSTEMTIME& dateTime);

private:
    friend class CkZip;
    CkZipEntry(std::shared_ptr<zipkit::Archive> archive, std::uint64_t index);

    std::shared_ptr<zipkit::Archive> m_archive;
    std::uint64_t m_index;
};
