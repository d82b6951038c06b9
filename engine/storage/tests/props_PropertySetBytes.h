// Property-set streams for the rewrite's tests: a small writer of the stream format and a
// reader that takes a stream apart again, both written straight from the published layout.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace propstest {

typedef std::vector<unsigned char> Bytes;

inline void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline std::uint32_t get32(const Bytes& b, std::size_t at)
{
    if (at + 4 > b.size())
        throw std::out_of_range("read past the end");
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void pad4(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// The format identifiers as stored.
const Bytes kDocSummaryId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                             0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
const Bytes kUserDefinedId = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                              0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// Typed values.
inline Bytes vtI2(std::int16_t v) { return {0x02, 0, 0, 0, static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), 0, 0}; }
inline Bytes vtI4(std::int32_t v)
{
    Bytes b = {0x03, 0, 0, 0};
    put32(b, static_cast<std::uint32_t>(v));
    return b;
}
inline Bytes vtLpstr(const std::string& s)
{
    Bytes b = {0x1E, 0, 0, 0};
    put32(b, static_cast<std::uint32_t>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    pad4(b);
    return b;
}
inline Bytes vtBlob(const Bytes& data)
{
    Bytes b = {0x41, 0, 0, 0};
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    pad4(b);
    return b;
}
// A dictionary: UTF-16 names (ASCII here) padded to 4 bytes, or 8-bit names unpadded.
inline Bytes dictionary(const std::map<std::uint32_t, std::string>& names, bool unicode)
{
    Bytes b;
    put32(b, static_cast<std::uint32_t>(names.size()));
    for (const auto& e : names) {
        put32(b, e.first);
        put32(b, static_cast<std::uint32_t>(e.second.size() + 1));
        std::size_t start = b.size();
        for (char c : e.second) {
            b.push_back(static_cast<unsigned char>(c));
            if (unicode)
                b.push_back(0);
        }
        b.push_back(0);
        if (unicode) {
            b.push_back(0);
            while ((b.size() - start) % 4)
                b.push_back(0);
        }
    }
    pad4(b);
    return b;
}

// A section from (identifier, value bytes) in the order given.
inline Bytes section(const std::vector<std::pair<std::uint32_t, Bytes>>& properties)
{
    Bytes b(8 + 8 * properties.size(), 0);
    std::vector<std::uint32_t> offsets;
    for (const auto& p : properties) {
        offsets.push_back(static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), p.second.begin(), p.second.end());
    }
    Bytes head;
    put32(head, static_cast<std::uint32_t>(b.size()));
    put32(head, static_cast<std::uint32_t>(properties.size()));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        put32(head, properties[i].first);
        put32(head, offsets[i]);
    }
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

// A stream of the sections in the order given.
inline Bytes propertySet(const std::vector<std::pair<Bytes, Bytes>>& sections)
{
    Bytes b = {0xFE, 0xFF, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00};
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<unsigned char>(0x40 + i));  // class identifier, copied as it is
    put32(b, static_cast<std::uint32_t>(sections.size()));
    std::size_t list = b.size();
    b.resize(b.size() + 20 * sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::copy(sections[i].first.begin(), sections[i].first.end(), b.begin() + list + 20 * i);
        Bytes offset;
        put32(offset, static_cast<std::uint32_t>(b.size()));
        std::copy(offset.begin(), offset.end(), b.begin() + list + 20 * i + 16);
        b.insert(b.end(), sections[i].second.begin(), sections[i].second.end());
    }
    return b;
}

// A stream taken apart: its sections by position in the list, each as a map from identifier
// to (offset from the section start, bytes up to the next value or the section's end).
struct ParsedSection {
    Bytes fmtid;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> ids;  // in table order
    std::map<std::uint32_t, std::uint32_t> offsets;
    std::map<std::uint32_t, Bytes> values;
    Bytes bytes;  // the whole section
};

inline std::vector<ParsedSection> parse(const Bytes& s)
{
    std::vector<ParsedSection> sections;
    std::uint32_t count = get32(s, 24);
    for (std::uint32_t i = 0; i < count; ++i) {
        ParsedSection p;
        p.fmtid.assign(s.begin() + 28 + 20 * i, s.begin() + 44 + 20 * i);
        p.offset = get32(s, 44 + 20 * i);
        p.size = get32(s, p.offset);
        if (p.offset + p.size > s.size())
            throw std::out_of_range("section past the end");
        p.bytes.assign(s.begin() + p.offset, s.begin() + p.offset + p.size);
        std::uint32_t n = get32(p.bytes, 4);
        for (std::uint32_t k = 0; k < n; ++k) {
            p.ids.push_back(get32(p.bytes, 8 + 8 * k));
            p.offsets[p.ids.back()] = get32(p.bytes, 12 + 8 * k);
        }
        for (const auto& e : p.offsets) {
            std::uint32_t end = p.size;
            for (const auto& f : p.offsets)
                if (f.second > e.second && f.second < end)
                    end = f.second;
            p.values[e.first].assign(p.bytes.begin() + e.second, p.bytes.begin() + end);
        }
        sections.push_back(p);
    }
    return sections;
}

// The names of a parsed user-defined section's dictionary (ASCII names).
inline std::map<std::uint32_t, std::string> names(const ParsedSection& p, bool unicode)
{
    std::map<std::uint32_t, std::string> result;
    const Bytes& d = p.values.at(0);
    std::uint32_t n = get32(d, 0);
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t id = get32(d, at), length = get32(d, at + 4);
        at += 8;
        std::string name;
        for (std::uint32_t c = 0; c + 1 < length; ++c)
            name.push_back(static_cast<char>(d.at(at + (unicode ? 2 * c : c))));
        at += unicode ? (2 * length + 3) / 4 * 4 : length;
        result[id] = name;
    }
    return result;
}

} // namespace propstest
