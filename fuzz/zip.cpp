// The zip archive: open, list, read every entry within the extraction caps, then write the
// archive again through the archive writer (entries copied raw, or deflated again when the
// input's last byte is odd) and open what it wrote: the same entries must be listed.
#include "FuzzSupport.h"

#include "package/zip/ChilkatZip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    svtrengine::TempFile written(true);
    bool wrote = false;
    std::vector<std::wstring> names;
    try {
        svtrengine::ChilkatZip zip(input.path());
        // Caps in proportion to the 1 MiB input: an entry that inflates far beyond it is
        // refused rather than written out, so that each input costs milliseconds. The
        // pending-memory budget is as small, so that both the memory and the file road of
        // pending entries are taken.
        zip.SetExtractionLimits(1u << 20, 4u << 20);
        zip.SetPendingMemoryBudget(256u << 10);
        zip.Open();
        zip.GetFileNamesInZip(names);
        for (const std::wstring& name : names) {
            try {
                zip.StoredSize(name);
                svtrengine::TempFile entry(true);
                zip.Extract(name, entry);
            } catch (...) {
                // A damaged entry does not stop the others from being read.
            }
        }
        zip.SetRecompressCopies(size != 0 && (data[size - 1] & 1) != 0);
        zip.ZipTo(written.name());
        wrote = true;
        zip.Close();
    } catch (...) {
    }
    // What the writer completed must open again and list the same entries. An archive
    // without entries is left out: it has no local header to start with, and Open refuses
    // any file that does not start with one (no package is empty).
    if (wrote && !names.empty()) {
        std::vector<std::wstring> again;
        try {
            svtrengine::ChilkatZip reopened(written.name());
            reopened.Open();
            reopened.GetFileNamesInZip(again);
            reopened.Close();
        } catch (...) {
            std::fprintf(stderr, "an archive the writer completed does not open again\n");
            std::abort();
        }
        std::sort(names.begin(), names.end());
        std::sort(again.begin(), again.end());
        if (again != names) {
            std::fprintf(stderr, "the archive the writer completed lists other entries\n");
            std::abort();
        }
    }
    return 0;
}
