// One paragraph property page (a 512-byte FKP of the "WordDocument" stream) of a Word
// 97-2003 document, kept for the references its paragraphs make into "Data": a sprm whose
// operand is the offset of a block of further properties there (uint16 size, then that many
// bytes of sprms). Since the "Data" stream is rebuilt from the blocks that are referenced, the
// page copies each block to the new stream and points its reference at the copy.
//
// Every sprm of every PAPX is walked (operand sizes by the code's spra; sprmTDefTable and
// sprmPChgTabs by their own size fields), not only the first, and so is every block: a
// reference inside a block is carried too and patched inside the copy. A block is read once
// and copied once however many references lead to it, so the work and the rebuilt stream stay
// within the size of "Data".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace svtrengine {

class DataStream;
class MainStream;
class StreamPair;

class FKPPAPX {
public:
    enum : uint16_t {
        sprmPTableProps = 0x646B,
        sprmPTablePropsOld = 0x6645,
        sprmPHugePapx = 0x6646,
    };

    struct OFFSETS {
        uint32_t offset;   // of the block in the input "Data" stream (the operand)
        uint32_t position; // of the operand in the "WordDocument" stream
    };

    // What the pages of one document know of the blocks of "Data", by the block's offset: how
    // many levels of blocks a sound block heads (1: it references none), and where write put
    // its copy. Shared by the pages, so that a block referenced from many places, by one page
    // or by several, is walked once and copied once; its references all point at that copy.
    struct Blocks {
        std::map<uint32_t, int> levels;
        std::map<uint32_t, uint32_t> copies;
    };

    // Reads page `page` and every block its paragraphs reference. Read failures of the main
    // stream pass. data may be null or invalid: every reference then cannot be carried. blocks
    // (not owned, may be null: the page keeps its own) is shared with the document's other
    // paragraph pages and outlives them.
    FKPPAPX(MainStream* main, DataStream* data, int page, Blocks* blocks = nullptr);
    virtual ~FKPPAPX();
    FKPPAPX(const FKPPAPX&) = delete;
    FKPPAPX& operator=(const FKPPAPX&) = delete;

    int crun() const { return m_crun; }
    const std::vector<int>& papxPositions() const { return m_vPapxPositions; }
    const std::vector<OFFSETS*>& tableProps() const { return m_vTableProps; }
    const std::vector<OFFSETS*>& undocumented() const { return m_vUndocumented; }
    // Every referenced block, and every block those reference, lies wholly inside "Data"
    // (nested no deeper than maxDepth): the page can carry all its references.
    bool carriable() const { return m_carriable; }

    // Appends the blocks not copied before to the output side of data (whose input side is
    // the input "Data"): the table-properties blocks, then the others, each followed by the
    // blocks it references, and writes their new offsets into the output "WordDocument"
    // (nested ones into the copy). The page must be carriable; the pages sharing its Blocks
    // write into one output.
    void write(const StreamPair& data);

    // How deep references inside blocks are followed; deeper ones make the page not carriable.
    static const int maxDepth = 4;

    // One reference into "Data" found in a list of sprms: the code, where its operand lies
    // (from the start of the list) and the operand.
    struct Reference {
        uint16_t sprm;
        uint32_t at;
        uint32_t offset;
    };
    // The references of the list of n sprm bytes. A sprm whose code or operand would run past
    // the list ends the walk.
    static std::vector<Reference> references(const unsigned char* sprms, uint32_t n);

private:
    void readCrun();
    void offsets();
    void parseFKP();
    // Whether the block at offset and the blocks it references lie inside "Data", none of them
    // maxDepth or more levels below the page (depth: the block's own level). A block found
    // sound is remembered with its levels.
    bool blockInside(uint32_t offset, int depth);
    // Reads the block at offset of the input "Data" (sprm bytes, without the size); false when
    // it does not lie inside.
    bool readBlock(uint32_t offset, std::vector<unsigned char>& sprms) const;
    // Appends the block and what it references unless it was copied before; returns where its
    // copy begins.
    uint32_t copyBlock(const StreamPair& data, uint32_t offset, int depth);
    void writeReferences(const StreamPair& data, const std::vector<OFFSETS*>& list);
    void cleanUp();

    int m_crun;
    std::vector<int> m_vPapxPositions;
    int m_page;
    DataStream* m_pData;
    MainStream* m_pMain;
    std::vector<OFFSETS*> m_vTableProps;
    std::vector<OFFSETS*> m_vUndocumented;
    bool m_carriable;
    std::unique_ptr<Blocks> m_pOwnBlocks;
    Blocks* m_pBlocks;
};

} // namespace svtrengine
