// Helpers of the package writer and driver tests: settings and progress objects whose
// answers a test sets, small packages packed from hand-written parts (Python's zipfile, not
// the engine), and parts read back from packages on disk or from an archive object.
#pragma once

#include "PackParts.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "package/xml/XMLPlatform.h"
#include "package/zip/ZipCompression.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wtest {

inline void startXml()
{
    static const bool started = (svtrengine::initializeXMLLibrary(), true);
    (void)started;
}

// The command line's fixed answers unless a test changes them.
struct Settings : svtrengine::Settings {
    bool cropping = true;
    bool resizing = true;
    int dpi = 128;
    bool jpeg = true;
    int targetW = 1024;
    int targetH = 768;
    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return dpi; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
    bool allowJpeg() const override { return jpeg; }
    int jpegFileMinPixelSize() const override { return 5; }
    int jpegQualityJPEG() const override { return 6; }
    int jpegQuality() const override { return 6; }
    double jpegThreshold() const override { return 0.1; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return targetH; }
    int targetWidth() const override { return targetW; }
};

// Answers the flatten question as set and counts it; cancels from the n-th update on when
// cancelAt is positive.
struct Progress : svtrengine::Progress {
    bool flatten = false;
    int questions = 0;
    int updates = 0;
    int cancelAt = 0;
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return flatten;
    }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return cancelAt > 0 && ++updates >= cancelAt; }
};

using svtrtest::Parts;

// Packs the parts (name, text), in order, into a new zip file at path.
inline void makePackage(const std::string& path, const Parts& parts)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::packParts(dir.path(), parts, path);
}

inline std::string relsPart(const std::string& relationships)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           relationships + "</Relationships>";
}

inline std::string rel(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + type + "\" Target=\"" + target + "\"/>";
}

// The entry's bytes in a zip file on disk ("" when it is missing), read by unzip.
inline std::string zipEntry(const std::string& path, const std::string& name)
{
    // unzip takes names as patterns: brackets are escaped.
    std::string pattern;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '*' || c == '?')
            pattern += '\\';
        pattern += c;
    }
    const auto result = svtrtest::run("unzip -p " + svtrtest::shellQuote(path) + " " + svtrtest::shellQuote(pattern) +
                                      " 2>/dev/null");
    return result.output;
}

inline std::vector<std::string> zipNames(const std::string& path)
{
    const auto result = svtrtest::run("unzip -Z1 " + svtrtest::shellQuote(path));
    std::vector<std::string> names;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

inline bool hasEntry(const std::string& path, const std::string& name)
{
    for (const std::string& entry : zipNames(path))
        if (entry == name)
            return true;
    return false;
}

// The part as the archive object serves it now (a queued change included).
inline std::string partText(svtrengine::ZipCompression& zip, const std::string& name)
{
    svtrengine::TempFile file(true);
    zip.Open();
    zip.Extract(::fromUTF8Path(name), file);
    zip.Close();
    const auto bytes = svtrtest::readFile(::toUTF8Path(file.name()));
    return std::string(bytes.begin(), bytes.end());
}

inline int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::string::size_type at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

inline svstring wide(const std::string& utf8)
{
    return ::fromUTF8Path(utf8);
}

} // namespace wtest
