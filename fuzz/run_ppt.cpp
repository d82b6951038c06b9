// The whole run of the command line on a .ppt.
#include "RunTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 2 << 20);
    return svtrfuzz::runWhole(data, size, L".ppt", false);
}
