// The Word package handler on a private temporary .docx, as svtr-handler runs it with the
// command line's settings (flattening declined): read, optimize, write. A completed run's
// output must open again as a package; a run that fails must leave no output.
#include "FuzzSupport.h"

#include "api/Application.h"
#include "api/CommandLine.h"
#include "docx/DOCX.h"
#include "foundation/Compatibility.h"
#include "foundation/Streams.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 2 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    const svstring output = input.path() + L"-out.docx";
    svtrengine::PSettings settings;
    svtrengine::PProgress progress;
    bool completed = false;
    try {
        svtrengine::DOCX stream(input.path(), output, &settings, &progress);
        completed = svtrengine::Application::runStream(stream, &settings, &progress, nullptr);
    } catch (...) {
        completed = false;
    }
    svtrfuzz::checkPackageOutput(completed, output);
    return 0;
}
