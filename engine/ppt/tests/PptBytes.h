// Builds PowerPoint streams for the tests: records with their headers, a document stream
// with persist objects and user edits, and compound files holding such streams.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ppttest {

typedef std::vector<unsigned char> Bytes;

void put16(Bytes& out, uint16_t v);
void put32(Bytes& out, uint32_t v);
uint32_t get32(const Bytes& in, size_t at);
Bytes le32(std::initializer_list<uint32_t> values);
Bytes header(unsigned version, unsigned instance, uint16_t type, uint32_t length);
Bytes atom(uint16_t type, const Bytes& body, unsigned instance = 0, unsigned version = 0);
Bytes container(uint16_t type, std::initializer_list<Bytes> children, unsigned instance = 0);
Bytes concat(std::initializer_list<Bytes> parts);

// The body of a Current User atom: fixed part (size 20, token, offset to the current edit,
// lenUserName, version 3.0), the ANSI user name, relVersion 8.
Bytes currentUserBody(uint32_t token, uint32_t offsetToCurrentEdit, const std::string& name);
// A DocumentContainer holding its DocumentAtom (slide size x by y) and further children.
Bytes documentContainer(int32_t x, int32_t y, std::initializer_list<Bytes> more = {});
// An FBSE record: blip type, identifier filled with uidByte, record size, cRef, offset.
Bytes fbse(unsigned type, unsigned char uidByte, uint32_t size, uint32_t cRef, uint32_t offset);
// A BLIP record of that record type and instance: first identifier of uidByte, then the
// type's own header (tag byte, or metafile header with storedSize), then data.
Bytes blipRecord(uint16_t type, unsigned instance, unsigned char uidByte, const Bytes& data, uint32_t storedSize = 0);

// A PowerPoint Document stream being built: objects appended, then edits.
struct DocumentBytes {
    Bytes bytes;
    uint32_t add(const Bytes& record);
    // Appends a PersistDirectoryAtom of the given PDEntry values and offsets, then a
    // UserEditAtom naming it and lastEdit (with a body of bodyLength bytes, at least 28);
    // returns the user edit's offset.
    uint32_t edit(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries, uint32_t lastEdit,
                  uint32_t bodyLength = 28);
};
inline uint32_t pdEntry(uint32_t id, uint32_t count) { return (count << 20) | id; }

// A compound file holding the streams.
void writeCompound(const std::string& path, const std::vector<std::pair<std::wstring, Bytes>>& streams);
// One stream of a compound file (empty when absent).
Bytes readStream(const std::string& path, const std::wstring& name);
std::wstring wide(const std::string& s);

} // namespace ppttest
