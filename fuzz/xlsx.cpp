// The spreadsheet package handler on a private temporary .xlsx, as svtr-handler runs it with
// the command line's settings; the flatten question is answered by the input's last byte (odd:
// yes), so that both the kept and the flattening edits are driven: read, optimize, write. A
// completed run's output must open again as a package; a run that fails must leave no output.
#include "FuzzSupport.h"

#include "xlsx/XLSX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 2 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::AnsweringProgress progress(size > 0 && (data[size - 1] & 1) != 0);
    svtrfuzz::runPackageHandler<svtrengine::XLSX>(data, size, L"-out.xlsx", progress);
    return 0;
}
