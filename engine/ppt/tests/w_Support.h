// Whole small presentations for the writing tests: a Current User atom, a document stream with
// a persist directory and a user edit, and the presentation as a compound file.
#pragma once

#include "PptBytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wtest {

using ppttest::Bytes;

const uint32_t plainToken = 0xE391C05F;
const uint32_t encryptedToken = 0xF3D1C4DF;

Bytes currentUser(uint32_t token, uint32_t offsetToCurrentEdit);

// A document stream whose persist id 1 is documentRoot and 2, 3, ... are the further objects,
// with one user edit; offsetToCurrentEdit receives where that edit lies.
Bytes documentStream(const Bytes& documentRoot, const std::vector<Bytes>& objects, uint32_t& offsetToCurrentEdit);

// A presentation file: Current User, the document stream and the extra streams.
void writePresentation(const std::string& path, uint32_t token, const Bytes& documentRoot,
                       const std::vector<Bytes>& objects,
                       const std::vector<std::pair<std::wstring, Bytes>>& extra = {});

// The top-level records of a stream: (offset, type) of each.
std::vector<std::pair<uint32_t, uint16_t>> topLevelRecords(const Bytes& stream);

// An ExObjList with one embedded object whose storage is persist id storageId.
Bytes exObjList(uint32_t storageId, uint32_t exObjType = 0);
// An ExOleObjStg record: compressed (instance 1, declared size, zlib data) or not.
Bytes exOleObjStg(const Bytes& storage, bool compress, int64_t declaredSize = -1);
Bytes deflate(const Bytes& data);

} // namespace wtest
