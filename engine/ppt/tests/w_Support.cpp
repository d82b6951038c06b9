/*
 * Builds the byte images the writing tests give the engine. documentStream lays out the root and
 * the further objects through DocumentBytes, ends with one user edit and hands back that edit's
 * offset. writePresentation pairs the stream with a Current User atom pointing at that edit and
 * writes both, plus any extra streams, into a compound file. topLevelRecords walks a written
 * stream back into record offsets and types. exObjList and exOleObjStg build the embedded-object
 * records, the latter compressing through deflate.
 */
#include "w_Support.h"

#include <zlib.h>

#include <stdexcept>

using namespace ppttest;

namespace wtest {

Bytes currentUser(uint32_t token, uint32_t offsetToCurrentEdit)
{
    return atom(0x0FF6, currentUserBody(token, offsetToCurrentEdit, "w"));
}

Bytes documentStream(const Bytes& documentRoot, const std::vector<Bytes>& objects, uint32_t& offsetToCurrentEdit)
{
    DocumentBytes doc;
    std::vector<uint32_t> offsets{doc.add(documentRoot)};
    for (const Bytes& o : objects)
        offsets.push_back(doc.add(o));
    // One persist directory entry starting at id 1 and covering as many ids as there are offsets,
    // so the root gets id 1 and the objects 2, 3, … in the order given.
    offsetToCurrentEdit = doc.edit({{pdEntry(1, static_cast<uint32_t>(offsets.size())), offsets}}, 0);
    return doc.bytes;
}

void writePresentation(const std::string& path, uint32_t token, const Bytes& documentRoot,
                       const std::vector<Bytes>& objects, const std::vector<std::pair<std::wstring, Bytes>>& extra)
{
    uint32_t edit = 0;
    const Bytes stream = documentStream(documentRoot, objects, edit);
    std::vector<std::pair<std::wstring, Bytes>> streams{{L"Current User", currentUser(token, edit)},
                                                        {L"PowerPoint Document", stream}};
    streams.insert(streams.end(), extra.begin(), extra.end());
    writeCompound(path, streams);
}

std::vector<std::pair<uint32_t, uint16_t>> topLevelRecords(const Bytes& stream)
{
    std::vector<std::pair<uint32_t, uint16_t>> out;
    size_t at = 0;
    // Each record is an 8-byte header, with the type in bytes 2-3 and the body length in bytes
    // 4-7. A trailing partial header stops the loop, and the check below then throws.
    while (at + 8 <= stream.size()) {
        const uint16_t type = static_cast<uint16_t>(stream[at + 2] | stream[at + 3] << 8);
        out.emplace_back(static_cast<uint32_t>(at), type);
        at += 8 + get32(stream, at + 4);
    }
    if (at != stream.size())
        throw std::runtime_error("stream does not end with its last record");
    return out;
}

Bytes exObjList(uint32_t storageId, uint32_t exObjType)
{
    // drawAspect 1, type, exObjId 1, subType 0, persistIdRef, unused.
    const Bytes objAtom = atom(0x0FC3, le32({1, exObjType, 1, 0, storageId, 0}), 1);
    return container(0x0409, {atom(0x040A, le32({1})), container(0x0FCC, {atom(0x0FCD, Bytes(8, 0)), objAtom})});
}

Bytes deflate(const Bytes& data)
{
    // compressBound is the largest output zlib can produce, so compress2 cannot run short of room;
    // n then shrinks to the real length.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    Bytes out(n);
    if (compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(n);
    return out;
}

Bytes exOleObjStg(const Bytes& storage, bool compress, int64_t declaredSize)
{
    if (!compress)
        return atom(0x1011, storage);
    Bytes body;
    // A negative declaredSize writes the data's true size. Any other value is written as given, so
    // a test can declare one byte less than the data and get an object that inflates past its
    // declared size.
    put32(body, static_cast<uint32_t>(declaredSize < 0 ? storage.size() : static_cast<uint64_t>(declaredSize)));
    const Bytes z = deflate(storage);
    body.insert(body.end(), z.begin(), z.end());
    return atom(0x1011, body, 1);
}

} // namespace wtest
