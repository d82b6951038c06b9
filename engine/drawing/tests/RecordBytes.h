// Builds record-structured byte streams for the tests: atoms and containers with their
// headers, little-endian fields, and a parsed list over such bytes.
#pragma once

#include "drawing/RecordList.h"
#include "foundation/Streams.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace drawingtest {

typedef std::vector<unsigned char> Bytes;

inline void put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline Bytes le32(std::initializer_list<int32_t> values)
{
    Bytes out;
    for (int32_t v : values)
        put32(out, static_cast<uint32_t>(v));
    return out;
}

inline Bytes le16(std::initializer_list<int16_t> values)
{
    Bytes out;
    for (int16_t v : values)
        put16(out, static_cast<uint16_t>(v));
    return out;
}

inline Bytes header(unsigned version, unsigned instance, uint16_t type, uint32_t length)
{
    Bytes out;
    put16(out, static_cast<uint16_t>((version & 0xF) | (instance << 4)));
    put16(out, type);
    put32(out, length);
    return out;
}

// The 36-byte body of a blip store entry.
inline Bytes fbseBody(uint8_t win, uint8_t mac, uint32_t size, uint32_t cRef, uint32_t foDelay, uint8_t cbName = 0)
{
    Bytes b = {win, mac};
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<unsigned char>(0xA0 + i));
    put16(b, 0xFF);
    put32(b, size);
    put32(b, cRef);
    put32(b, foDelay);
    b.insert(b.end(), {0, cbName, 0, 0});
    return b;
}

inline Bytes atom(uint16_t type, const Bytes& body, unsigned instance = 0, unsigned version = 0)
{
    Bytes out = header(version, instance, type, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes container(uint16_t type, std::initializer_list<Bytes> children, unsigned instance = 0)
{
    Bytes body;
    for (const Bytes& child : children)
        body.insert(body.end(), child.begin(), child.end());
    return atom(type, body, instance, 0xF);
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One property entry as in the file.
inline Bytes fopte(uint16_t pid, uint32_t op, bool complex = false, bool blipId = false)
{
    Bytes out;
    put16(out, static_cast<uint16_t>(pid | (blipId ? 0x4000 : 0) | (complex ? 0x8000 : 0)));
    put32(out, op);
    return out;
}

inline Bytes opt(std::initializer_list<Bytes> entries, const Bytes& complexData = Bytes())
{
    Bytes body = concat(entries);
    body.insert(body.end(), complexData.begin(), complexData.end());
    return atom(0xF00B, body, static_cast<unsigned>(entries.size()), 3);
}

// Bytes held in memory, read as a stream and parsed into a record list.
struct ParsedBytes {
    explicit ParsedBytes(Bytes data)
        : bytes(std::move(data)), in(bytes.data(), bytes.size())
    {
        svtrengine::RecordList::readStream(in, static_cast<uint32_t>(bytes.size()), list.records());
    }
    svtrengine::RecordVector& records() { return list.records(); }
    // The first record of that type (null when none).
    svtrengine::Record* first(uint16_t type, size_t skip = 0)
    {
        for (svtrengine::Record* r : list.records())
            if (r->type() == type && skip-- == 0)
                return r;
        return nullptr;
    }
    size_t indexOf(const svtrengine::Record* record) const
    {
        for (size_t i = 0; i < list.records().size(); ++i)
            if (list.records()[i] == record)
                return i;
        return list.records().size();
    }
    Bytes write()
    {
        svtrengine::MemoryOutputStream out;
        svtrengine::RecordList::writeRecords(list.records(), out, in);
        return out.data();
    }

    Bytes bytes;
    svtrengine::MemoryInputStream in;
    svtrengine::RecordList list;
};

// Checks, from the records' own offsets, that every container holds exactly its children
// one after another and that levels follow the nesting; returns an empty string when the
// list is consistent, else what is wrong.
std::string checkTree(const svtrengine::RecordVector& records, uint32_t streamSize);

} // namespace drawingtest
