// Helpers of the file-tag tests: run settings, small packages written and read back by Python
// (testdata/filetag), compound files with a property-set stream.
#pragma once

#include "PackageScripts.h"
#include "foundation/Settings.h"
#include "foundation/svstring.h"

#include <map>
#include <string>
#include <vector>

namespace tagtest {

// Settings with fixed answers.
class FixedSettings : public svtrengine::Settings {
public:
    bool jpeg = true, resizing = true, cropping = true, flatten = false;
    int quality = 8, width = 1024, height = 768, dpi = 128;
    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return dpi; }
    bool flattenEmbeddedObjects(std::wstring) const override { return flatten; }
    bool allowJpeg() const override { return jpeg; }
    int jpegFileMinPixelSize() const override { return 0; }
    int jpegQualityJPEG() const override { return 0; }
    int jpegQuality() const override { return quality; }
    double jpegThreshold() const override { return 0; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return height; }
    int targetWidth() const override { return width; }
};

svstring wide(const std::string& utf8);

const char* const kCustomNs = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const char* const kVtNs = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const char* const kFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
const char* const kCustomRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const char* const kCustomContentType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";

// [Content_Types].xml and _rels/.rels of a minimal package; relsIds are the ids of its
// package relationships.
std::string contentTypesXml(bool withCustomOverride = false);
std::string relsXml(const std::vector<std::string>& relsIds = {"rId1"}, bool withCustomRel = false);
// A custom.xml root around the given property elements.
std::string customXml(const std::string& properties);
// One lpwstr property element.
std::string lpwstr(const std::string& name, int pid, const std::string& value, const std::string& fmtid = kFmtid);

// Packages are written by makeZipPackage and read back by inspectPackage; compound files
// are read back by oleProperties.
using svtrtest::inspectPackage;
using svtrtest::makeZipPackage;
using svtrtest::oleProperties;

// A compound file with a "PowerPoint Document" stream and a "\005DocumentSummaryInformation"
// stream (summary section only) when withSummary is set.
void makeCompoundFile(const std::string& path, bool withSummary);
// Copies the compound file and sets user-defined properties in the copy: a blob and/or a text.
void addUserProperties(const std::string& input, const std::string& output, const std::string& name,
                       const std::vector<unsigned char>* blob, const std::string* text,
                       const std::string& name2 = std::string());

} // namespace tagtest
