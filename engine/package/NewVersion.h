// Refuses files written by an Office newer than the newest one whose formats the engine
// knows (Office 16: 2016 to 365). Files of Office 2007 to 16 and of LibreOffice pass.
#pragma once

#include "foundation/Exception.h"
#include "foundation/svstring.h"

namespace svtrengine {

class OLEStorage;

// The first application version (AppVersion of a package's "docProps/app.xml") counted as
// newer.
extern const int lNewOfficeXMLVersion;
// The first document version (property 23 of a compound file's document summary, major
// version in the high 16 bits) counted as newer: 17.0.
extern const int lNewOfficeDocumentVersion;

// A guard: constructing it is the check. Both constructors throw NewVersionException with the
// detail "not yet supported" for a newer file.
class NewVersion {
public:
    // The compound file open as the storage's read storage. A document version that cannot
    // be read counts as not newer.
    explicit NewVersion(OLEStorage& storage);
    // The package at path. A package without "docProps/app.xml", or whose part has no single
    // readable AppVersion, counts as not newer. A file that is no zip archive, an empty part
    // or a part that is not XML throws the archive's or the parser's exception unchanged.
    explicit NewVersion(const svstring& path);
    virtual ~NewVersion();
    NewVersion(const NewVersion&) = delete;
    NewVersion& operator=(const NewVersion&) = delete;
};

} // namespace svtrengine
