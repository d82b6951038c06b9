// A bin table (PlcBte) of a Word 97-2003 document: the numbers of the 512-byte property pages
// (FKPs) of the "WordDocument" stream, in text order. Page p lies at byte p * 512.
#pragma once

#include <cstdint>
#include <vector>

namespace svtrengine {

class StreamPair;
class TableStream;

class BinTable {
public:
    typedef uint32_t BTE;

    // Reads the entries of the table at fc (lcb bytes: n + 1 FCs, then n entries). Fewer than
    // 12 bytes hold no entry. Entries the stream does not hold throw the stream's IOException
    // before anything is kept.
    BinTable(TableStream* table, unsigned int fc, unsigned int lcb);
    BinTable(const StreamPair& table, unsigned int fc, unsigned int lcb);
    virtual ~BinTable();

    int size() const { return static_cast<int>(m_entries.size()); }
    // The low 22 bits of entry i; std::out_of_range outside the list.
    int pageNumber(int i) const;
    // The page numbers of the entries, each once, in the order they first appear: entries that
    // name one page (no sound table has them) name it once, so that it is read once.
    std::vector<int> pages() const;

private:
    void read(const StreamPair& table, unsigned int fc, unsigned int lcb);

    std::vector<BTE> m_entries;
};

} // namespace svtrengine
