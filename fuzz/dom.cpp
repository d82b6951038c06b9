// One package part through the DOM facade: the part is parsed as a package's XML part is.
#include "FuzzSupport.h"

#include "package/xml/DOMImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 256 << 10);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    try {
        svtrengine::DOMImpl dom;
        dom.Load(input.path());
    } catch (...) {
    }
    return 0;
}
