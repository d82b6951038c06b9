// Our own zip writer: writes an open archive, with every change made to it, into a file that
// the caller created, leaving the archive's own file untouched.
//
// - Entries whose data is a file (appended or replaced) are deflated at the given level, or
//   stored when deflating does not make them smaller. Entries up to 4 MiB are deflated whole
//   by libdeflate (same size as zlib at the level, faster); larger ones stream through zlib.
// - Entries copied from the source archive keep their bytes as stored (compressed data, CRC,
//   sizes, method), read raw through libzip. With recompressCopies, a copied entry that
//   worthTrying accepts is inflated and deflated again at the level, straight into the output,
//   and kept when it is smaller by any number of bytes; otherwise (and for damaged data) the
//   trial is dropped and the entry copied raw. The cheap rule decides where the trial's time
//   goes (never into audio and video, nor into deflated pictures and nested packages); once a trial is made, keeping the
//   smaller result costs nothing more, so no further margin is asked of it.
// - Every entry is written as made on Unix with mode 0644 (directories 0755), names in UTF-8
//   (flagged when not plain ASCII), dates as the archive holds them, no data descriptors,
//   no extra fields but zip64 records where a size, an offset or the count needs them.
// - An archive without entries is the 22-byte end record alone (plus its comment, if any).
#pragma once

#include "zipkit/Archive.h"

#include <string>

namespace zipkit {

struct WriteOptions {
    int level = 9;
    bool recompressCopies = false;
};

// Writes to fd, an empty regular file open for writing (its position at 0), which the caller
// closes. False with the reason in error when anything fails: the file then holds an unusable
// part of an archive, which the caller removes.
bool writeArchive(const Archive& archive, int fd, const WriteOptions& options, std::string& error);

// Whether a copied entry is worth a trial deflate (exposed for the tests): stored or deflated,
// between 64 bytes and 1 GiB, not audio or video; a deflated one also not of a format that
// carries its own compression (JPEG, PNG, GIF, HD Photo, zip-based packages) nor already
// deflated by its source to more than 90 % of its size (what another level would not shrink
// much either). Stored entries are always tried.
bool worthTrying(const std::string& name, int method, std::uint64_t compressedSize, std::uint64_t size);

} // namespace zipkit
