// The document properties (DOP) of a Word 97-2003 document: only its first 16-bit word, which
// tells a mail-merge main document.
#pragma once

#include <cstdint>

namespace svtrengine {

class StreamPair;
class TableStream;

class DOP {
public:
    DOP() : m_word(0) {}
    // Reads the first word of the DOP at fc of the table stream. IOException "DOP too small"
    // when lcb is below 2; the word then stays as it was.
    void read(TableStream* table, unsigned int fc, unsigned int lcb);
    void read(const StreamPair& table, unsigned int fc, unsigned int lcb);
    bool isMailMergeDocument() const { return (m_word & 0x0004) != 0; }
    uint16_t word() const { return m_word; }

private:
    uint16_t m_word;
};

} // namespace svtrengine
