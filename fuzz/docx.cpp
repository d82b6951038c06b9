// The Word package handler on a private temporary .docx, as svtr-handler runs it with the
// command line's settings: read (pictures, embedded packages and objects), optimize, write.
// Inputs whose last byte is odd have their objects flattened, the others keep them. A
// completed run's output must open again as a package; a run that fails must leave no output.
#include "FuzzSupport.h"

#include "docx/DOCX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 2 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::AnsweringProgress progress(size > 0 && (data[size - 1] & 1) != 0);
    svtrfuzz::runPackageHandler<svtrengine::DOCX>(data, size, L"-out.docx", progress);
    return 0;
}
