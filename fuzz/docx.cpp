// The Word package handler on a private temporary .docx, as svtr-handler runs it with the
// command line's settings: read (pictures, embedded packages and objects), optimize, write.
// Inputs whose last byte is odd have their objects flattened, the others keep them. A
// completed run's output must open again as a package; a run that fails must leave no output.
#include "FuzzSupport.h"

#include "api/Application.h"
#include "api/CommandLine.h"
#include "docx/DOCX.h"
#include "foundation/Compatibility.h"
#include "foundation/Streams.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

bool exists(const svstring& path)
{
    struct stat st;
    return ::stat(::toUTF8Path(path).c_str(), &st) == 0;
}

// Answers the flatten question as told; shows nothing, never cancels.
class AnsweringProgress : public svtrengine::PProgress {
public:
    explicit AnsweringProgress(bool flatten) : m_flatten(flatten) {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return m_flatten; }

private:
    bool m_flatten;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 2 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    const svstring output = input.path() + L"-out.docx";
    svtrengine::PSettings settings;
    AnsweringProgress progress(size > 0 && (data[size - 1] & 1) != 0);
    bool completed = false;
    try {
        svtrengine::DOCX stream(input.path(), output, &settings, &progress);
        completed = svtrengine::Application::runStream(stream, &settings, &progress, nullptr);
    } catch (...) {
        completed = false;
    }
    if (exists(output)) {
        if (!completed) {
            std::fprintf(stderr, "a run that did not complete left an output behind\n");
            std::abort();
        }
        if (!svtrfuzz::packageReopens(output)) {
            std::fprintf(stderr, "the output of a completed run does not open again\n");
            std::abort();
        }
        std::remove(::toUTF8Path(output).c_str());
    }
    return 0;
}
