/*
 * Decides a file's kind by trying readers in a fixed order and keeping the first that succeeds.
 * The zip archive is tried for Office packages, the compound-file storage for encrypted packages
 * and binary Office files, then libjpeg, the zip archive again and a PDF signature for plain
 * content. The package tests write m_nType themselves, and the constructor stops at the first that
 * returns true; the content tests only answer. For word-processing, presentation and spreadsheet
 * packages, the package relationships are also read to set m_bStrict.
 */
#include "package/FileType.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/sv_scoped_ptr.h"
#include "package/OOXMLUtils.h"
#include "package/OldVersion.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/zip/ChilkatZip.h"
#include "picture/JpegLog.h"
#include "storage/CompoundFile.h"
#include "storage/OLEStorage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <exception>

#include <jpeglib.h>

namespace svtrengine {

namespace {

// The library's error manager with the point to return to on a fatal error; the jump point
// follows the manager so that the manager's address is the record's.
struct filetype_jpeg_error_mgr {
    jpeg_error_mgr pub;
    std::jmp_buf setjmp_buffer;
};

// Replaces libjpeg's default fatal-error handler, which ends the process, with a jump back to the
// setjmp in readsJPEGHeader with value 1. The cast holds because pub is the record's first member.
void filetype_jpeg_error_exit(j_common_ptr cinfo)
{
    filetype_jpeg_error_mgr* err = reinterpret_cast<filetype_jpeg_error_mgr*>(cinfo->err);
    std::longjmp(err->setjmp_buffer, 1);
}

// Kept free of objects with destructors: a fatal error of the library jumps back into it.
bool readsJPEGHeader(FILE* file)
{
    jpeg_decompress_struct cinfo;
    filetype_jpeg_error_mgr jerr;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = filetype_jpeg_error_exit;
    jerr.pub.output_message = jpegMessageToDebugLog;
    // Returns 0 when first set. A fatal library error lands here with 1, so the decompressor is
    // destroyed and the file is not JPEG.
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    // With TRUE, a stream holding no image counts as an error, so only the header of an actual
    // image gives JPEG_HEADER_OK.
    const int result = jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    return result == JPEG_HEADER_OK;
}

// The Strict form names its relationship types and namespaces under purl.oclc.org instead
// of schemas.openxmlformats.org; the package's own relationship to its main part shows it.
const wchar_t kStrictOfficeDocument[] = L"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

} // namespace

// Extracts "_rels/.rels" into a temporary file, parses it and compares the Type of each
// Relationship element in the package-relationships namespace with the Strict main-document type;
// the first match answers true. Any library or standard exception while reading, including a part
// that is not XML, ends in false.
bool FileType::StrictPackage(ZipCompression* zip)
{
    try {
        if (!zip->ExistsInArchive(L"_rels/.rels"))
            return false;
        DOMImpl dom;
        TempFile file(true);
        adapter::DOMDocument* doc = loadPart(dom, zip, L"_rels/.rels", file);
        for (adapter::DOMElement* rel :
             DOMImpl::ElementsOf(doc->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_R, L"Relationship")))
            if (DOMImpl::GetAttributeStringValue(rel->getAttributes(), L"Type", svstring()) == kStrictOfficeDocument)
                return true;
    } catch (const Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

// An encrypted package is itself a compound file, so it must be recognised before compoundFile
// reads the storage as some binary kind. The content tests run only when no earlier test decided
// the code.
FileType::FileType(const svstring& path) : m_nType(ftUnsupported)
{
    if (Office2007(path))
        return;
    if (EncryptedOffice2007(path))
        return;
    if (compoundFile(path))
        return;
    if (isJPEG(path))
        m_nType = ftJPEG;
    else if (isZIP(path))
        m_nType = ftZIP;
    else if (isPDF(path))
        m_nType = ftPDF;
}

FileType::~FileType() {}

bool FileType::Office2007(const svstring& path)
{
    sv_scoped_ptr<ZipCompression> spZip(new ChilkatZip(path));
    try {
        spZip->Open();
    } catch (const Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // A signed package must be told apart before anything else: rewriting it breaks the
    // signature.
    if (spZip->ExistsInArchive(L"_xmlsignatures/origin.sigs"))
        m_nType = ftSignedOXML;
    else if (spZip->ExistsInArchive(L"word/document.xml"))
        m_nType = ftDOCX;
    else if (spZip->ExistsInArchive(L"ppt/presentation.xml"))
        m_nType = ftPPTX;
    else if (spZip->ExistsInArchive(L"xl/workbook.xml"))
        m_nType = ftXLSX;
    if (m_nType == ftDOCX || m_nType == ftPPTX || m_nType == ftXLSX)
        m_bStrict = StrictPackage(spZip.get());
    // An archive that opens but holds none of the known parts answers false, so the constructor
    // goes on and isZIP opens it again later.
    return m_nType != ftUnsupported;
}

bool FileType::EncryptedOffice2007(const svstring& path)
{
    if (!IsEncryptedOXML(path))
        return false;
    // The content of an encrypted package is unreadable: its name is all there is to go by.
    switch (OOXMLUtils::OptimizableType(path)) {
    case 1:
        m_nType = ftDOCX;
        break;
    case 2:
        m_nType = ftPPTX;
        break;
    case 3:
        m_nType = ftXLSX;
        break;
    // An answer outside the cases, such as 0 for an unknown extension, marks the package as
    // encrypted without a kind.
    default:
        m_nType = ftEncryptedOXML;
        break;
    }
    return m_nType != ftUnsupported;
}

bool FileType::IsEncryptedOXML(const svstring& path)
{
    try {
        OLEStorage storage;
        storage.open(path);
        Stream stream(L"EncryptedPackage");
        return stream.open(storage);
    } catch (const Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileType::compoundFile(const svstring& path)
{
    OLEStorage storage;
    try {
        storage.open(path);
    } catch (const OLEStorageSharingException&) {
        throw;
    } catch (const Exception&) {
        return false;
    }

    // PowerPoint is tried first. OldVersion examines the storage before the stream is opened, and
    // any other Exception from either step moves on to the Word and Excel streams.
    try {
        OldVersion oldVersion(storage);
        Stream stream(L"PowerPoint Document");
        stream.open(storage);
        m_nType = ftPPT;
        return true;
    } catch (const OldVersionException&) {
        // PowerPoint 4 and 95 are presentations too; the PowerPoint driver refuses them.
        m_nType = ftPPT;
        return true;
    } catch (const Exception&) {
    }

    // Streams are tried in this order and the first that opens decides, so a storage holding both
    // "WordDocument" and "Workbook" counts as ftDOC.
    static const struct {
        const wchar_t* name;
        int type;
    } kStreams[] = {
        { L"WordDocument", ftDOC },
        { L"Workbook", ftXLS },
        { L"Book", ftXLS },
    };
    const std::size_t count = sizeof kStreams / sizeof kStreams[0];
    for (std::size_t i = 0; i < count; ++i) {
        try {
            Stream stream(kStreams[i].name);
            stream.open(storage);
            m_nType = kStreams[i].type;
            return true;
        } catch (const OLEStorageSharingException&) {
            // The last test's sharing failure reaches the caller, like one of open().
            if (i + 1 == count)
                throw;
        } catch (const Exception&) {
        }
    }
    return false;
}

bool FileType::isJPEG(const svstring& path)
{
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return false;
    const bool header = readsJPEGHeader(file);
    std::fclose(file);
    return header;
}

bool FileType::isZIP(const svstring& path)
{
    try {
        sv_scoped_ptr<ZipCompression> spZip(new ChilkatZip(path));
        spZip->Open();
    } catch (const Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Content alone does not decide. The text after the last dot is lowered and must contain
    // "zip", so "Backup.ZIP" and "a.zipx" qualify, "a.tar" does not, and a path without a dot
    // answers false.
    const svstring::size_type dot = path.rfind(L'.');
    if (dot == svstring::npos)
        return false;
    svstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extension.find(L"zip") != svstring::npos;
}

bool FileType::isPDF(const svstring& path)
{
    static const svstring svstrPDF = L"%PDF";
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return false;
    // The fifth zero byte leaves a terminator after the four bytes read, so makesvstring gets a
    // finished string. A file shorter than four bytes fails the count test first.
    char buffer[5] = { 0, 0, 0, 0, 0 };
    const std::size_t count = std::fread(buffer, 1, svstrPDF.size(), file);
    std::fclose(file);
    return count == svstrPDF.size() && makesvstring(buffer) == svstrPDF;
}

} // namespace svtrengine
