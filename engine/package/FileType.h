// Tells what kind of file lies at a path by its content, as a small code.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

class ZipCompression;

class FileType {
public:
    // The codes of Type().
    enum Code {
        ftUnsupported = 0,
        ftPPT = 1,            // PowerPoint 97-2003, also PowerPoint 4 and 95 (refused later)
        ftDOC = 2,            // Word 97-2003
        ftXLS = 3,            // Excel 97-2003 ("Workbook" or "Book")
        ftPPTX = 4,           // presentation package, or an encrypted one named as such
        ftDOCX = 5,           // word-processing package
        ftXLSX = 6,           // spreadsheet package
        ftJPEG = 7,
        ftZIP = 8,            // a zip archive whose extension contains "zip"
        ftPDF = 9,
        ftEncryptedOXML = 10, // encrypted package whose extension names no presentation
        ftSignedOXML = 11,    // package holding "_xmlsignatures/origin.sigs"
    };

    // Runs the tests in turn: package, encrypted package, compound file, then JPEG, zip and
    // PDF content. An unrecognised or missing file gives 0 without an exception.
    // OLEStorageSharingException passes when the compound file is locked; so do failures of
    // the zip archive once it has opened.
    explicit FileType(const svstring& path);
    virtual ~FileType();

    int Type() const { return m_nType; }
    bool Supported() const { return m_nType != ftUnsupported; }
    // A word-processing, presentation or spreadsheet package saved in the Strict form of
    // Open XML (its package relationship to the main part has the Strict type). The type code
    // stays that of the package's kind; the engine reads only the transitional form.
    bool Strict() const { return m_bStrict; }
    // Whether the package relationships of an open archive name a main part by the Strict
    // type. Never throws: a package whose relationships cannot be read is not Strict.
    static bool StrictPackage(ZipCompression* zip);

    // A compound file holding an "EncryptedPackage" stream. Never throws for unreadable or
    // foreign files: they give false.
    static bool IsEncryptedOXML(const svstring& path);

    // The package tests set the code when they recognise the file; the content tests only
    // answer.
    bool Office2007(const svstring& path);
    bool EncryptedOffice2007(const svstring& path);
    bool isJPEG(const svstring& path);
    bool isZIP(const svstring& path);
    bool isPDF(const svstring& path);

private:
    // True when the compound-file tests decided the code; false when the content tests must
    // run.
    bool compoundFile(const svstring& path);

    int m_nType;
    bool m_bStrict = false;
};

} // namespace svtrengine
