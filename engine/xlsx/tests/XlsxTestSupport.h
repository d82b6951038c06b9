// Helpers of the workbook reader tests: a picture and a picture factory that record what the
// readers register, a stream that keeps them, wide/narrow text, small packages packed from
// hand-written parts, and parts read back through the engine's archive and DOM.
#pragma once

#include "PackParts.h"
#include "PackageTestSupport.h"
#include "TestSupport.h"
#include "foundation/svstring.h"
#include "foundation/TempFile.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/OptimizableStream.h"
#include "package/xml/DOMImpl.h"
#include "package/zip/ZipCompression.h"

#include <string>
#include <utility>
#include <vector>

namespace xlsxtest {

inline svstring wide(const std::string& text) { return svstring(text.begin(), text.end()); }
inline std::string narrow(const svstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// One registered use: crop and display rectangle as the reader gave them.
struct Use {
    svtrengine::SVRectangle<double> crop;
    svtrengine::SVRectangle<double> target;
};

// A picture that only records; it never optimizes.
class RecordingImage : public svtrengine::IOptimizableImage {
public:
    RecordingImage(svtrengine::OPTImageFormat format, svtrengine::TempFile* file, bool noJpeg)
        : format(format), file(file), noJpeg(noJpeg)
    {
    }
    svtrengine::SVRectangle<double> Crop(int index) override { return uses.at(index).crop; }
    bool CropChanged(int) const override { return false; }
    int CropTarget(svtrengine::SVRectangle<double> crop, svtrengine::SVRectangle<double> target) override
    {
        uses.push_back(Use{crop, target});
        return static_cast<int>(uses.size()) - 1;
    }
    void DotsPerInch(int dpi) override { dotsPerInch = dpi; }
    svtrengine::TempFile* GetTempFile() const override { return file; }
    bool Optimize(svtrengine::Settings*, svtrengine::Progress*, STATUS*) override { return true; }
    bool Optimized() const override { return false; }
    svtrengine::TempFile* OptimizedImage() override { return file; }
    bool FormatChanged() const override { return false; }
    svtrengine::OPTImageFormat OptimizedFormat() const override { return format; }
    unsigned int OriginalSize() const override { return 0; }

    svtrengine::OPTImageFormat format;
    svtrengine::TempFile* file;
    bool noJpeg;
    int dotsPerInch = 0;
    std::vector<Use> uses;
};

class RecordingFactory : public svtrengine::ICreateOptimizableImage {
public:
    svtrengine::IOptimizableImage* CreateOptimizableImage(svtrengine::OPTImageFormat format,
                                                          svtrengine::TempFile* part, bool noJpeg) override
    {
        ++created;
        return new RecordingImage(format, part, noJpeg);
    }
    int created = 0;
};

// The stream the readers register with; its pictures are RecordingImages.
class Stream : public svtrengine::OptimizableStream {
public:
    RecordingImage& picture(int index) { return dynamic_cast<RecordingImage&>(*GetOptimizable(index)); }
};

using svtrtest::Parts;

// Packs the parts (name, text), in order, into folder/name and returns its path.
inline std::string makePackage(const std::string& folder, const Parts& parts, const std::string& name = "pkg.zip")
{
    return svtrtest::packParts(folder + "/parts", parts, folder + "/" + name);
}

inline std::string rel(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + type + "\" Target=\"" + target + "\"/>";
}

// A tiny PNG (1x1), enough to be sniffed as one.
inline std::string pngBytes()
{
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
        0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
        0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
        0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

// The part as the archive holds it now (its queued copy when there is one), parsed.
class ParsedPart {
public:
    ParsedPart(svtrengine::ZipCompression& zip, const std::string& name) : m_file(true)
    {
        zip.Open();
        zip.Extract(wide(name), m_file);
        zip.Close();
        m_doc = m_dom.Load(m_file.name());
    }
    adapter::DOMDocument* doc() const { return m_doc; }

private:
    svtrengine::TempFile m_file;
    svtrengine::DOMImpl m_dom;
    adapter::DOMDocument* m_doc;
};

} // namespace xlsxtest

#include "foundation/Progress.h"
#include "api/CommandLine.h"

namespace xlsxtest {

// The command line's fixed answers; the readers only pass them on.
using Settings = svtrengine::PSettings;

struct Progress : svtrengine::Progress {
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return false; }
};

} // namespace xlsxtest
