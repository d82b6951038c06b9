// The "Current User" stream of a PowerPoint 97-2003 presentation: one CurrentUserAtom saying
// who saved the file last, whether it is encrypted (its header token) and where the newest
// user edit lies in the PowerPoint Document stream. Written back as read, except for that
// offset.
#pragma once

#include "drawing/Record.h"
#include "storage/CompoundFile.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class CurrentUser : public Stream {
public:
    // The fixed fields from size to unused, in file order.
    static const unsigned int fixedSize = 20;
    static const uint16_t recordType = 0x0FF6;

    // Opens and reads the stream of the input storage. IOException "Error opening stream
    // [Current User]" without one, "Error reading Current User Atom" for another record type;
    // a stream ending before the user name or relVersion throws IOException.
    explicit CurrentUser(const OLEStorage& storage);
    ~CurrentUser() override;

    uint32_t magicNumber() const { return field32(4); }
    uint32_t offsetToCurrentEdit() const { return field32(8); }
    void offsetToCurrentEdit(uint32_t offset);
    uint16_t lenUserName() const;
    uint32_t relVersion() const { return m_relVersion; }
    // Whether the atom carried its UTF-16 user name.
    bool hasUnicodeName() const { return m_hasUnicodeName; }

    using Stream::write;
    // Creates the stream in the output storage and writes the atom; the caller closes it.
    void write(const OLEStorage& storage);
    // Frees both names.
    void cleanUp();

private:
    void readAtom();
    void readExact(void* buffer, unsigned int n);
    uint32_t field32(unsigned int at) const;

    unsigned char m_fixed[fixedSize];
    std::vector<unsigned char> m_ansiName;  // lenUserName + 1 bytes, zero-terminated
    uint32_t m_relVersion;
    std::vector<unsigned char> m_unicodeName;  // 2 * (lenUserName + 1) bytes, zero when absent
    bool m_hasUnicodeName;
    RecordHeader m_header;
};

} // namespace svtrengine
