/*
 * Builds the little-endian byte images that the PowerPoint tests feed to the reader and compare
 * with its output, and moves them in and out of compound files. header lays out the 8-byte record
 * header, and atom puts a body behind one. container and the record makers (Current User, document
 * container, blip store entry, blip) are built on atom. DocumentBytes grows one document stream:
 * add appends a record and returns where it starts, and edit appends a persist directory atom,
 * then a user edit atom pointing at it, and returns the user edit's offset. writeCompound and
 * readStream store and fetch named streams through OLEStorage and OLEStream.
 */
#include "PptBytes.h"

#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <stdexcept>

namespace ppttest {

void put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

uint32_t get32(const Bytes& in, size_t at)
{
    // at() throws std::out_of_range when any of the four bytes lies past the end.
    return static_cast<uint32_t>(in.at(at)) | static_cast<uint32_t>(in.at(at + 1)) << 8
        | static_cast<uint32_t>(in.at(at + 2)) << 16 | static_cast<uint32_t>(in.at(at + 3)) << 24;
}

Bytes le32(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        put32(out, v);
    return out;
}

Bytes header(unsigned version, unsigned instance, uint16_t type, uint32_t length)
{
    Bytes out;
    // The version takes the low 4 bits and the instance the upper 12: version 0 with instance
    // 0x46A gives 0x46A0. Instance bits above 12 are lost in the cast.
    put16(out, static_cast<uint16_t>((version & 0xF) | (instance << 4)));
    put16(out, type);
    put32(out, length);
    return out;
}

Bytes currentUserBody(uint32_t token, uint32_t offsetToCurrentEdit, const std::string& name)
{
    // The fixed part is 20 bytes: three 32-bit words, the 16-bit name length, 0x03F4, two single
    // bytes and a 16-bit zero. The name's bytes and a 32-bit 8 follow it.
    Bytes body = le32({20, token, offsetToCurrentEdit});
    // The length is the name's byte count, cut to 16 bits.
    put16(body, static_cast<uint16_t>(name.size()));
    put16(body, 0x03F4);
    body.push_back(3);
    body.push_back(0);
    put16(body, 0);
    body.insert(body.end(), name.begin(), name.end());
    put32(body, 8);
    return body;
}

Bytes atom(uint16_t type, const Bytes& body, unsigned instance, unsigned version)
{
    Bytes out = header(version, instance, type, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes container(uint16_t type, std::initializer_list<Bytes> children, unsigned instance)
{
    return atom(type, concat(children), instance, 0xF);
}

Bytes documentContainer(int32_t x, int32_t y, std::initializer_list<Bytes> more)
{
    // The first child has a 40-byte body: x and y, then 32 zero bytes. Any further records follow
    // it inside the same container.
    Bytes body = atom(0x03E9, concat({le32({static_cast<uint32_t>(x), static_cast<uint32_t>(y)}), Bytes(32, 0)}), 0, 1);
    for (const Bytes& m : more)
        body.insert(body.end(), m.begin(), m.end());
    return atom(0x03E8, body, 0, 0xF);
}

Bytes fbse(unsigned type, unsigned char uidByte, uint32_t size, uint32_t cRef, uint32_t offset)
{
    Bytes body;
    body.push_back(static_cast<unsigned char>(type));
    body.push_back(static_cast<unsigned char>(type));
    // The 36-byte body holds the type twice, 16 identifier bytes, 0xFF as 16 bits, then size,
    // cRef, offset and 4 zero bytes. The type is also written as the instance.
    body.insert(body.end(), 16, uidByte);
    put16(body, 0xFF);
    put32(body, size);
    put32(body, cRef);
    put32(body, offset);
    body.insert(body.end(), 4, 0);
    return atom(0xF007, body, type, 2);
}

Bytes blipRecord(uint16_t type, unsigned instance, unsigned char uidByte, const Bytes& data, uint32_t storedSize)
{
    Bytes body(16, uidByte);
    // These three types get a 34-byte head after the identifier: the data size, 24 bytes of 0x11,
    // storedSize and two 0xFE bytes. The five types below get a single 0xFF byte. Any other type
    // has its data right after the identifier.
    if (type == 0xF01A || type == 0xF01B || type == 0xF01C) {
        put32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), 24, 0x11);
        put32(body, storedSize);
        body.push_back(0xFE);
        body.push_back(0xFE);
    } else if (type == 0xF01D || type == 0xF01E || type == 0xF01F || type == 0xF029 || type == 0xF02A) {
        body.push_back(0xFF);
    }
    body.insert(body.end(), data.begin(), data.end());
    return atom(type, body, instance, 0);
}

uint32_t DocumentBytes::add(const Bytes& record)
{
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), record.begin(), record.end());
    return at;
}

uint32_t DocumentBytes::edit(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries, uint32_t lastEdit,
                             uint32_t bodyLength)
{
    Bytes pd;
    // Each entry is written as its directory word followed by its offsets, exactly as given.
    for (const auto& e : entries) {
        put32(pd, e.first);
        for (uint32_t offset : e.second)
            put32(pd, offset);
    }
    // The directory goes first, so the user edit appended next can name its offset.
    const uint32_t pdOffset = add(atom(0x1772, pd));
    Bytes body = le32({0x100});                     // lastSlideIdRef
    put16(body, 0x0102);                            // version
    body.push_back(0);                              // minorVersion
    body.push_back(3);                              // majorVersion
    put32(body, lastEdit);
    put32(body, pdOffset);
    put32(body, 7);                                 // docPersistIdRef
    put32(body, 9);                                 // persistIdSeed
    put16(body, 1);                                 // lastView
    put16(body, 0);
    // The fields fill 28 bytes. A larger bodyLength pads them with 0xAB, and a smaller one cuts
    // fields off the end.
    body.resize(bodyLength, 0xAB);
    // Returns the user edit's offset, which is the value the tests pass to Document::read.
    return add(atom(0x0FF5, body));
}

std::wstring wide(const std::string& s)
{
    // Each char becomes one wchar_t, with no decoding.
    return std::wstring(s.begin(), s.end());
}

void writeCompound(const std::string& path, const std::vector<std::pair<std::wstring, Bytes>>& streams)
{
    svtrengine::OLEStorage storage;
    storage.create(wide(path));
    for (const auto& s : streams) {
        svtrengine::OLEStream stream;
        if (!stream.create(storage, s.first))
            throw std::runtime_error("cannot create a stream");
        // Empty streams are still created, but nothing is written to them.
        if (!s.second.empty())
            stream.write(s.second.data(), static_cast<unsigned int>(s.second.size()));
        stream.close();
    }
    storage.commit();
}

Bytes readStream(const std::string& path, const std::wstring& name)
{
    svtrengine::OLEStorage storage;
    storage.open(wide(path));
    svtrengine::OLEStream stream;
    // A missing stream gives an empty result instead of an error.
    if (!stream.open(storage, name))
        return Bytes();
    Bytes out(stream.size());
    if (!out.empty()) {
        unsigned int got = 0;
        stream.read(out.data(), static_cast<unsigned int>(out.size()), &got);
        // The buffer is shrunk to the number of bytes actually read.
        out.resize(got);
    }
    return out;
}

} // namespace ppttest
