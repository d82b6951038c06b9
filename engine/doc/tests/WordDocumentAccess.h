// Reaches the members of a WordDocument over the streams of a compound file: the document is
// opened without parsing, then its streams are opened and its construction steps run one by
// one as a test asks.
#pragma once

#include "doc/BinTable.h"
#include "doc/FKPCHPX.h"
#include "doc/FKPPAPX.h"
#include "doc/MainStream.h"
#include "doc/PieceTable.h"
#include "doc/TableStream.h"
#include "doc/WordDocument.h"
#include "storage/StreamPair.h"

#include <memory>
#include <string>

namespace svtrengine {

class WordDocumentTestAccess {
public:
    explicit WordDocumentTestAccess(const std::string& path, const std::string& output = std::string())
        : WordDocumentTestAccess(svstring(path.begin(), path.end()), svstring(output.begin(), output.end()))
    {
    }
    WordDocumentTestAccess(const svstring& path, const svstring& output)
        : m_doc(new WordDocument(path, output, WordDocument::Unparsed()))
    {
    }
    ~WordDocumentTestAccess()
    {
        for (FKPCHPX* page : m_pages)
            delete page;
        for (FKPPAPX* page : m_paragraphs)
            delete page;
    }

    // The document's own construction past the version checks: the streams, the table choice
    // and the whole parse (the document then holds what construction would have read).
    void parse()
    {
        m_doc->m_pMain = new MainStream(m_doc->oleStorage());
        m_doc->parse();
    }
    // Opens "WordDocument", "Data" and both table streams and chooses the table as the FIB says
    // (falling back to "1Table"); false when there is none to choose.
    bool openStreams()
    {
        WordDocument& d = *m_doc;
        d.m_pMain = new MainStream(d.oleStorage());
        d.m_pData = new DataStream(d.oleStorage());
        d.m_pTable0 = new TableStream(d.oleStorage(), L"0Table");
        d.m_pTable1 = new TableStream(d.oleStorage(), L"1Table");
        if (!d.m_pMain->whichTable() && d.m_pTable0->valid())
            d.m_pTable = d.m_pTable0;
        else if (d.m_pTable1->valid())
            d.m_pTable = d.m_pTable1;
        return d.m_pTable != nullptr;
    }
    // The shape anchors of the main document and the headers.
    void createFSPA() { m_doc->createFSPA(); }
    void createFBSE() { m_doc->createFBSE(); }
    void parseDrawingContainer() { m_doc->parseDrawingContainer(); }
    void associateProperties() { WordDocument::associateProperties(m_doc->m_vFBSE, m_doc->m_vProperties); }
    // The drawing layer as the document reads it.
    void readDrawing()
    {
        createFBSE();
        createFSPA();
        parseDrawingContainer();
        associateProperties();
    }
    void cleanUp() { m_doc->cleanUp(); }
    // The piece table, then one character page per page number of the bin table, in order,
    // sharing one parse state (as the document reads them).
    void parseChpx()
    {
        WordDocument& d = *m_doc;
        m_pieces.read(d.m_pTable, d.m_pMain->fclcbIndex(FileInfoBlock::fcClx),
                      d.m_pMain->fclcbIndex(FileInfoBlock::lcbClx));
        BinTable bins(d.m_pTable, d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBteChpx),
                      d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBteChpx + 1));
        FKPCHPX::ParseState state;
        for (int number : bins.pages())
            m_pages.push_back(
                new FKPCHPX(&d.oleStorage(), d.m_pMain, d.m_pData, m_pieces, number, &d.m_shapeAddresses, state));
    }
    std::vector<FKPCHPX*>& pages() { return m_pages; }
    // The character and paragraph pages the document itself read (parse).
    const std::vector<FKPCHPX*>& documentCharacterPages() const { return m_doc->m_vChpx; }
    const std::vector<FKPPAPX*>& documentParagraphPages() const { return m_doc->m_vPapx; }
    // One paragraph page per page number of the paragraph bin table, in order, over the
    // streams given (the document's own where null), sharing what they learn of the blocks.
    void parsePapx(MainStream* main = nullptr, DataStream* data = nullptr)
    {
        WordDocument& d = *m_doc;
        BinTable bins(d.m_pTable, d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBtePapx),
                      d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBtePapx + 1));
        for (int number : bins.pages())
            m_paragraphs.push_back(new FKPPAPX(main != nullptr ? main : d.m_pMain,
                                               data != nullptr ? data : d.m_pData, number, &m_blocks));
    }
    std::vector<FKPPAPX*>& paragraphs() { return m_paragraphs; }
    const PieceTable& pieces() const { return m_pieces; }

    WordDocument& doc() { return *m_doc; }
    MainStream* main() { return m_doc->m_pMain; }
    DataStream* data() { return m_doc->m_pData; }
    TableStream* table() { return m_doc->m_pTable; }
    FileShapeAddress* shapeAddresses() { return &m_doc->m_shapeAddresses; }
    const std::vector<FileBlipStoreEntry*>& fbse() { return m_doc->m_vFBSE; }
    const std::vector<WordDocument::MSOFBTDGCONTAINER*>& drawings() { return m_doc->m_vDrawings; }
    const std::vector<Properties*>& properties() { return m_doc->m_vProperties; }

private:
    std::unique_ptr<WordDocument> m_doc;
    PieceTable m_pieces;
    std::vector<FKPCHPX*> m_pages;
    std::vector<FKPPAPX*> m_paragraphs;
    FKPPAPX::Blocks m_blocks;
};

} // namespace svtrengine
