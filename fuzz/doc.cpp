// A Word 97-2003 file run as a document: constructed (its gate, table choice and parse), its
// work announced, optimized with flattening allowed and written into a private temporary file
// (a run that does not complete must leave no output; the target aborts otherwise); then its
// table and drawing parse step by step: the FIB and the table stream, the blip store with its
// BLIP headers, the drawing containers with their groups and shapes attached to their blips,
// the shape anchors, the piece table, the character pages with their inline pictures, object
// runs and data runs, and the field tables; then the paragraph pages with the blocks they
// reference and the rebuild of "Data" from them, over copies of "WordDocument" and "Data" in
// memory.
#include "FuzzSupport.h"

#include "../engine/doc/tests/WordDocumentAccess.h"
#include "api/CommandLine.h"
#include "doc/PlcfFld.h"
#include "storage/OLEStorage.h"
#include "storage/StreamPair.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The whole input of a stream (bounded by the target's input cap).
std::vector<unsigned char> bytesOf(const svtrengine::StreamPair& stream)
{
    std::vector<unsigned char> out(static_cast<size_t>(stream.size()));
    stream.seek(0, 0);
    if (!out.empty())
        stream.readExactly(out.data(), static_cast<unsigned int>(out.size()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    {
        svtrengine::TempFile base(true);
        const svstring output = base.name() + L"-out.doc";
        bool completed = false;
        try {
            svtrengine::PSettings settings;
            svtrfuzz::AnsweringProgress progress(true);
            svtrengine::WordDocument document(input.path(), output);
            (void)document.dataCopiedWhole();
            if (!document.encryptedFile()) {
                document.blipInfo(&progress);
                if (document.optimize(&settings, &progress)) {
                    document.write();
                    completed = true;
                }
            }
        } catch (...) {
        }
        if (svtrfuzz::pathExists(output) && !completed) {
            std::fprintf(stderr, "a run that did not complete left an output behind\n");
            std::abort();
        }
        svtrfuzz::removePath(output);
    }
    try {
        svtrengine::WordDocumentTestAccess doc(input.path(), svstring());
        if (!doc.openStreams() || doc.main()->encryptedFile())
            return 0;
        doc.readDrawing();
        doc.shapeAddresses()->setAnchors(doc.fbse());
        doc.parseChpx();
        unsigned total = 0;
        for (svtrengine::FKPCHPX* page : doc.pages()) {
            page->setAnchor(doc.fbse());
            page->blipInfo(total);
        }
        svtrengine::PlcfFld fields(doc.main(), doc.table(), doc.pieces());
        for (const svtrengine::PlcfFld::FIELDINFO& field : fields.fields())
            fields.EOFound(field);
        for (svtrengine::FKPCHPX* page : doc.pages())
            (void)page->carriable();

        if (doc.data() == nullptr || !doc.data()->valid())
            return 0;
        svtrengine::MemoryStreamPair mainCopy(bytesOf(doc.main()->bytes()));
        svtrengine::MemoryStreamPair dataCopy(bytesOf(doc.data()->bytes()));
        svtrengine::MainStream main(mainCopy);
        svtrengine::DataStream data(dataCopy);
        doc.parsePapx(&main, &data);
        svtrengine::OLEStorage unused;
        data.write(unused, {}, doc.paragraphs());
    } catch (...) {
    }
    return 0;
}
