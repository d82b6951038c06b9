// Reads the application version from a package's extended-properties part
// ("docProps/app.xml").
#pragma once

#include "foundation/TempFile.h"
#include "foundation/sv_scoped_ptr.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"
#include "package/zip/ZipCompression.h"

namespace adapter {
class DOMDocument;
}

namespace svtrengine {

// "docProps/app.xml"
extern const wchar_t* const svzArchivePath;
// "AppVersion"
extern const wchar_t* const svzAppVersion;

// The XML library must be started (initializeXMLLibrary) while an AppData is used.
class AppData {
public:
    // Builds the archive object over the path; reads nothing yet.
    explicit AppData(const svstring& path);
    // Deletes the extracted part and the archive object with its temporary files.
    virtual ~AppData();
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

    // Opens the package, extracts the part into the temporary file, closes the package and
    // parses the part. A package without the part (it is optional) leaves no document. The
    // archive's exceptions (no zip, empty part) and the parser's (not XML) pass.
    void load();
    // Loads the part; true when its single AppVersion element holds a number whose whole part
    // is at least minimum. No part, no or several AppVersion elements, or a text that is no
    // number count as version 0.
    bool isNewVersion(const int& minimum);

private:
    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    sv_scoped_ptr<ZipCompression> m_spZip;
    TempFile m_tempFile;
    svstring m_svstrPartName;
};

} // namespace svtrengine
