// The zip archive: open, list, read every entry within the extraction caps.
#include "FuzzSupport.h"

#include "package/zip/ChilkatZip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    try {
        svtrengine::ChilkatZip zip(input.path());
        // Small caps: an entry that inflates far beyond its input is refused, not written out.
        zip.SetExtractionLimits(8u << 20, 32u << 20);
        zip.Open();
        std::vector<std::wstring> names;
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
        zip.Close();
    } catch (...) {
    }
    return 0;
}
