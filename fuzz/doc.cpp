// A Word 97-2003 file's table and drawing parse as the document reads it: the FIB and the
// table stream, the blip store with its BLIP headers, the drawing containers with their groups
// and shapes attached to their blips, the shape anchors, the piece table, the character pages
// with their inline pictures and object runs, and the field tables.
#include "FuzzSupport.h"

#include "../engine/doc/tests/WordDocumentAccess.h"
#include "doc/PlcfFld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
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
    } catch (...) {
    }
    return 0;
}
