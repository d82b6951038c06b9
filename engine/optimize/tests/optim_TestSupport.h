// Helpers of the optimizer, package-stream and VML tests: small packages built from
// hand-written parts (Python's zipfile, independent of the engine), parts read back, and
// stand-in pictures whose decisions the tests set.
#pragma once

#include "PackParts.h"
#include "PackageTestSupport.h"
#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "optimize/IOptimizableImage.h"

#include <string>
#include <utility>
#include <vector>

namespace optimtest {

using svtrtest::countOf;
using svtrtest::kImageType;
using svtrtest::kRelsNs;
using svtrtest::kTypesNs;
using svtrtest::partText;
using svtrtest::relsPart;

using svtrtest::Parts;

// Packs the parts (name, text), in order, into a new zip file at path.
void makePackage(const std::string& path, const Parts& parts);
// A content-types part with Defaults for rels and xml and the given extra elements.
std::string typesPart(const std::string& extra);
// The entry names of a zip file on disk (read by Python, not by the engine).
std::vector<std::string> zipNames(const std::string& path);
// One entry's bytes from a zip file on disk (read by Python).
std::string zipEntry(const std::string& path, const std::string& name);

svstring wide(const std::string& utf8);
std::string narrow(const svstring& text);

// A picture whose outcome is set by the test; it records what the optimizer asked of it in
// a shared log and reports its destruction.
class StandInPicture : public svtrengine::IOptimizableImage {
public:
    StandInPicture(std::string name, std::vector<std::string>* log, unsigned int size)
        : m_name(std::move(name)), m_log(log), m_size(size) {}
    ~StandInPicture() override;

    svtrengine::SVRectangle<double> Crop(int) override { return svtrengine::SVRectangle<double>(); }
    bool CropChanged(int) const override { return false; }
    int CropTarget(svtrengine::SVRectangle<double>, svtrengine::SVRectangle<double>) override { return 0; }
    void DotsPerInch(int) override {}
    svtrengine::TempFile* GetTempFile() const override { return m_part; }
    bool Optimize(svtrengine::Settings*, svtrengine::Progress*, STATUS*) override;
    bool Optimized() const override { return m_result != nullptr; }
    svtrengine::TempFile* OptimizedImage() override { return m_result; }
    bool FormatChanged() const override { return m_format != m_originalFormat; }
    svtrengine::OPTImageFormat OptimizedFormat() const override { return m_format; }
    unsigned int OriginalSize() const override { return m_size; }

    std::string m_name;
    std::vector<std::string>* m_log;
    unsigned int m_size;
    bool m_cancel = false;
    bool* m_destroyed = nullptr;
    svtrengine::TempFile* m_part = nullptr;     // owned by the stream once registered
    svtrengine::TempFile* m_result = nullptr;   // not owned
    svtrengine::OPTImageFormat m_originalFormat = svtrengine::optfmt_PNG;
    svtrengine::OPTImageFormat m_format = svtrengine::optfmt_PNG;
};

} // namespace optimtest
