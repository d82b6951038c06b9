/*
 * Builds inputs for the file-tag tests: package parts as XML text, a small compound file with a
 * document stream and an optional property-set stream, and a copy of a compound file with
 * user-defined properties added. The XML helpers only join strings and escape nothing, so names
 * and values must already be valid XML. The compound-file helpers check each storage and stream
 * call with gtest assertions. Because these assertions sit in void helpers, a failed one returns
 * only from the helper and the calling test goes on.
 */
#include "tag_Support.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "storage/IStorage.h"
#include "storage/OLEUserDefinedProperties.h"

#include <gtest/gtest.h>

namespace tagtest {

// Converts a UTF-8 path to the engine's wide string type through fromUTF8Path.
svstring wide(const std::string& utf8)
{
    return fromUTF8Path(utf8);
}

std::string contentTypesXml(bool withCustomOverride)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // The override for /docProps/custom.xml is added only on request, so a test can build a
    // package with or without it.
    if (withCustomOverride)
        s += std::string("<Override PartName=\"/docProps/custom.xml\" ContentType=\"") + kCustomContentType + "\"/>";
    return s + "</Types>";
}

std::string relsXml(const std::vector<std::string>& relsIds, bool withCustomRel)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Targets are numbered from 1 in list order; for example, ids {"rId1", "rId2"} point at
    // part1.xml and part2.xml.
    int n = 0;
    for (const std::string& id : relsIds)
        s += "<Relationship Id=\"" + id +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"part" + std::to_string(++n) + ".xml\"/>";
    // The custom-properties relationship always has the fixed id rIdC.
    if (withCustomRel)
        s += std::string("<Relationship Id=\"rIdC\" Type=\"") + kCustomRelType + "\" Target=\"docProps/custom.xml\"/>";
    return s + "</Relationships>";
}

std::string customXml(const std::string& properties)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties xmlns=\"") + kCustomNs +
           "\" xmlns:vt=\"" + kVtNs + "\">" + properties + "</Properties>";
}

// Builds one property element, inserting the name, value and fmtid without escaping.
std::string lpwstr(const std::string& name, int pid, const std::string& value, const std::string& fmtid)
{
    return "<property fmtid=\"" + fmtid + "\" pid=\"" + std::to_string(pid) + "\" name=\"" + name +
           "\"><vt:lpwstr>" + value + "</vt:lpwstr></property>";
}

namespace {
void put16(std::vector<unsigned char>& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& b, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// A property-set stream with one section (DocSummaryInformation) holding the code page.
std::vector<unsigned char> summaryStream()
{
    // The header is byte-order mark 0xFFFE, format 0, a 4-byte system word, a 16-byte zero class
    // id and a section count of one.
    std::vector<unsigned char> b;
    put16(b, 0xFFFE);
    put16(b, 0);
    put32(b, 0x00020006);
    b.insert(b.end(), 16, 0);
    put32(b, 1);
    const unsigned char fmtid[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                     0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    b.insert(b.end(), fmtid, fmtid + 16);
    // The section starts at 48: the 28-byte header, then the section's 16-byte format id and this
    // 4-byte offset.
    put32(b, 48);
    put32(b, 24);  // section size
    put32(b, 1);   // one property
    put32(b, 1);   // code page
    // Property 1 sits at offset 16 within the section, after the size, the count and this single
    // id/offset pair.
    put32(b, 16);
    put32(b, 2);   // VT_I2
    // The 2-byte value is padded to 4 bytes, which makes the section the declared 24 bytes: 4 + 4
    // + 8 + 8.
    put16(b, 1252);
    put16(b, 0);
    return b;
}

void writeStream(IStorage* storage, const wchar_t* name, const std::vector<unsigned char>& bytes)
{
    IStream* stream = nullptr;
    // STGM_CREATE replaces any existing stream of the same name.
    ASSERT_EQ(0, storage->CreateStream(name, STGM_CREATE | STGM_WRITE, 0, 0, &stream));
    ULONG written = 0;
    ASSERT_EQ(0, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    ASSERT_NE(0, stream->Close());
    stream->Release();
    delete stream;
}
} // namespace

void makeCompoundFile(const std::string& path, bool withSummary)
{
    IStorage* storage = nullptr;
    ASSERT_EQ(0, StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    // The document stream holds 600 bytes of 0x11.
    writeStream(storage, L"PowerPoint Document", std::vector<unsigned char>(600, 0x11));
    // The control character 5 is written as its own literal. Otherwise the hex escape would take
    // in the letter D that follows, since D is a hex digit.
    if (withSummary)
        writeStream(storage, L"\x0005" L"DocumentSummaryInformation", summaryStream());
    ASSERT_EQ(0, storage->Release());
    delete storage;
}

void addUserProperties(const std::string& input, const std::string& output, const std::string& name,
                       const std::vector<unsigned char>* blob, const std::string* text, const std::string& name2)
{
    IStorage* in = nullptr;
    IStorage* out = nullptr;
    ASSERT_EQ(0, StgOpenStorage(input, nullptr, STGM_READ, nullptr, 0, &in));
    ASSERT_EQ(0, StgCreateDocfile(output, STGM_CREATE | STGM_READWRITE, 0, &out));
    // Copies the whole input first, so the output holds the original streams before any property
    // is set.
    ASSERT_EQ(0, in->CopyTo(0, nullptr, nullptr, out));
    {
        // The enclosing block ends the bag's lifetime before the output storage is released.
        svtrengine::OLEUserDefinedProperties bag(in, out);
        std::vector<unsigned char> bytes = blob ? *blob : std::vector<unsigned char>();
        std::string chars = text ? *text : std::string();
        // The text property falls back to the blob's name when name2 is empty, so both kinds can
        // share one name.
        svstring wname = wide(name), wname2 = wide(name2.empty() ? name : name2);
        PROPVARIANT v1, v2;
        PropVariantInit(&v1);
        PropVariantInit(&v2);
        // The variants point into bytes and chars, which live until the end of the block, after
        // commit has run.
        if (blob) {
            v1.vt = VT_BLOB;
            v1.blob.cbSize = static_cast<ULONG>(bytes.size());
            v1.blob.pBlobData = bytes.data();
            bag.setProperty(wname.c_str(), v1);
        }
        if (text) {
            v2.vt = VT_LPSTR;
            v2.pszVal = &chars[0];
            bag.setProperty(wname2.c_str(), v2);
        }
        bag.commit();
        ASSERT_TRUE(bag.valuesWritten());
    }
    ASSERT_EQ(0, out->Release());
    in->Release();
    delete out;
    delete in;
}

} // namespace tagtest
