// The Excel 97-2003 workbook driver end to end over a private temporary .xls, with the
// command line's settings, flattening allowed: construct, encrypted check, work announced,
// optimize, write. A run that fails must leave no output; an output it leaves must open again
// as a workbook (the target aborts otherwise).
#include "RunTarget.h"

#include "xls/Excel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace svtrengine;
    SVTR_FUZZ_CAP(size, 2 << 20);
    svtrfuzz::startEngine();
    TempFile base(true);
    const svstring input = base.name() + L".xls";
    const svstring output = base.name() + L"-out.xls";
    try {
        FileOutputStream out(input);
        if (size != 0)
            out.write(const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
        out.close();
    } catch (...) {
        svtrfuzz::removePath(input);
        return 0;
    }
    bool completed = false;
    try {
        PSettings settings;
        svtrfuzz::AnsweringProgress progress(true);
        Excel excel(input, output);
        if (!excel.passwordProtected()) {
            excel.blipInfo(&progress);
            if (excel.optimize(&settings, &progress)) {
                excel.write();
                completed = true;
            }
        }
    } catch (const Exception&) {
    }
    if (svtrfuzz::pathExists(output)) {
        if (!completed) {
            std::fprintf(stderr, "a run that did not complete left an output behind\n");
            std::abort();
        }
        try {
            Excel again(output, output + L".again");
        } catch (const Exception&) {
            std::fprintf(stderr, "the output of a completed run does not open again\n");
            std::abort();
        }
    }
    svtrfuzz::removePath(input);
    svtrfuzz::removePath(output);
    return 0;
}
