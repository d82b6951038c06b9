// The lengths of the drawing containers and group containers of the sheet drawings, kept so
// that the workbook can patch them in the output once the property tables inside them have
// changed size.
#pragma once

#include <cstdint>
#include <vector>

namespace svtrengine {

// One group container (record type 0xF003) of a sheet drawing.
struct _SPGRCONTAINER {
    _SPGRCONTAINER() = default;
    ~_SPGRCONTAINER();
    _SPGRCONTAINER(const _SPGRCONTAINER&) = delete;
    _SPGRCONTAINER& operator=(const _SPGRCONTAINER&) = delete;

    uint32_t offset = 0;      // stream offset of the body as read
    uint32_t writeOffset = 0; // where its 4-byte length field lies in the output; 0 until written
    uint32_t length = 0;      // the record length, changed by every change inside it
    uint32_t consumed = 0;    // bytes of the body accounted so far while reading
    std::vector<uint32_t> optOffsets;      // body offsets of the OPT records directly in it
    std::vector<_SPGRCONTAINER*> children; // owned: the groups nested in it
};

// One drawing container (record type 0xF002) of a sheet.
struct DGCONTAINER {
    DGCONTAINER() = default;
    ~DGCONTAINER();
    DGCONTAINER(const DGCONTAINER&) = delete;
    DGCONTAINER& operator=(const DGCONTAINER&) = delete;

    uint32_t offset = 0;
    uint32_t writeOffset = 0;
    uint32_t length = 0;
    std::vector<_SPGRCONTAINER*> groups; // owned: the top-level groups, in stream order
    std::vector<uint32_t> optOffsets;    // body offsets of the OPT records outside every group
    // Written back as read: nothing inside may change, nor any drawing record that goes on in it.
    bool asRead = false;
};

class StreamPair;

// Writes the length of every drawing container and group (at any depth) that was written
// through the drawing walk at its place in the output; those not written (writeOffset 0) are
// left alone.
void patchContainerLengths(const StreamPair& stream, const std::vector<DGCONTAINER*>& containers);

} // namespace svtrengine
