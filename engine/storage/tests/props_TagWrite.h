// The file tag written into a compound file as the tagger writes it, and read back by an
// independent reader (olefile): shared by the unit tests and the LibreOffice round trip.
#pragma once

#include "props_PropertySetBytes.h"

#include "TestSupport.h"
#include "storage/OLEUserDefinedProperties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace propstest {

using svtrengine::OLEUserDefinedProperties;

inline Bytes tagBytes()
{
    return {0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x50, 0x60, 0x02, 0x07, 3, 1, 4, 1, 5, 9, 2};
}

struct TagWrite {
    bool written = false;
    ULONG offset = 0;
};

// What the file tag does: copy the input, set "SVTAG" and "SVTAG2", commit, write the file.
inline TagWrite writeTag(const std::string& inPath, const std::string& outPath, const Bytes& tag = tagBytes())
{
    TagWrite result;
    IStorage* in = nullptr;
    IStorage* out = nullptr;
    EXPECT_EQ(StgOpenStorage(inPath, nullptr, STGM_READ, nullptr, 0, &in), 0);
    EXPECT_EQ(StgCreateDocfile(outPath, STGM_CREATE | STGM_READWRITE, 0, &out), 0);
    if (!in || !out)
        return result;
    EXPECT_EQ(in->CopyTo(0, nullptr, nullptr, out), 0);
    {
        OLEUserDefinedProperties bag(in, out);
        Bytes blob = tag;
        std::string text = svtrtest::hexOf(tag);
        PROPVARIANT v1, v2;
        PropVariantInit(&v1);
        PropVariantInit(&v2);
        v1.vt = VT_BLOB;
        v1.blob.cbSize = static_cast<ULONG>(blob.size());
        v1.blob.pBlobData = blob.data();
        v2.vt = VT_LPSTR;
        v2.pszVal = &text[0];
        bag.setProperty(L"SVTAG", v1);
        bag.setProperty(L"SVTAG2", v2);
        bag.commit();
        result.written = bag.valuesWritten();
        result.offset = bag.m_pPs->m_valueOffset;
    }
    EXPECT_EQ(out->Release(), 0);
    in->Release();
    delete out;
    delete in;
    return result;
}

// "key=value" lines of the independent reader.
inline std::string readBack(const std::string& path)
{
    std::string script = svtrtest::sourceDir() + "/engine/storage/tests/props_read_properties.py";
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(script) +
                                              " " + svtrtest::shellQuote(path) + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// The tag as it must read after the patch: its size chunk holds the file's size.
inline std::string patchedTagLine(std::uint64_t size)
{
    Bytes tag = tagBytes();
    for (int i = 0; i < 8; ++i)
        tag[2 + i] = static_cast<unsigned char>(size >> (8 * i));
    return "user:SVTAG=blob:" + svtrtest::hexOf(tag);
}

} // namespace propstest
