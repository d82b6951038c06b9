// Reaches the members of a WordDocument over the streams of a compound file: the document is
// opened without parsing, then its streams are opened and its construction steps run one by
// one as a test asks.
#pragma once

#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "doc/WordDocument.h"
#include "storage/StreamPair.h"

#include <memory>
#include <string>

namespace svtrengine {

class WordDocumentTestAccess {
public:
    explicit WordDocumentTestAccess(const std::string& path)
        : m_doc(new WordDocument(svstring(path.begin(), path.end()), svstring(), WordDocument::Unparsed()))
    {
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
    void createFSPA()
    {
        WordDocument& d = *m_doc;
        d.m_shapeAddresses.read(d.m_pTable, static_cast<int>(d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcSpaMom)),
                                static_cast<int>(d.m_pMain->fclcbIndex(FileInfoBlock::lcbPlcSpaMom)));
        d.m_shapeAddresses.read(d.m_pTable, static_cast<int>(d.m_pMain->fclcbIndex(FileInfoBlock::fcPlcSpaHdr)),
                                static_cast<int>(d.m_pMain->fclcbIndex(FileInfoBlock::lcbPlcSpaHdr)));
    }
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
};

} // namespace svtrengine
