// The PowerPoint 97-2003 streams: Current User, the persist directory and the records of the
// document stream, and the Pictures stream, as a run reads them before optimizing.
#include "FuzzSupport.h"

#include "api/CommandLine.h"
#include "ppt/PowerPointPresentation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    try {
        // The output path is only kept: nothing is written.
        svtrengine::PowerPointPresentation presentation(input.path(), input.path() + L".out");
        if (presentation.usable()) {
            svtrengine::PProgress progress;
            presentation.blipInfo(&progress);
        }
    } catch (...) {
    }
    return 0;
}
