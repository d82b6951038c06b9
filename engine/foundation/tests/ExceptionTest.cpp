/*
 * Tests the Exception family. It covers how description() joins the type text with an optional
 * ErrorDetail, what code() returns, which base classes catch each type, and how one detail is
 * shared by copies and freed once. It also checks that makesvstring decodes UTF-8 whatever the
 * locale, replacing bad bytes with U+FFFD.
 */
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace svtrengine;

namespace {

// One table row holds a lambda that throws, the description expected when it is caught as
// Exception, and the expected code().
struct DescriptionCase {
    const char* name;
    std::function<void()> raise;
    svstring expected;
    int code;
};

TEST(Exception, DescriptionComposesTypeTextAndDetail)
{
    // The expected text is built from strerror at run time, because the message text depends on
    // the C library.
    const svstring errno2 = L"errno(2) - " + makesvstring(std::strerror(2));
    // A detail's text follows the type text in square brackets, and a DualErrorDetail nests its
    // two parts as [a,b]. HRESULTs print in hex without padding, and an empty text drops the " -
    // text" part. code() is 0 when there is no detail or the detail is dual.
    const DescriptionCase cases[] = {
        {"no detail: type text alone", [] { throw Exception(nullptr); }, L"General exception", 0},
        {"derived type text caught as base", [] { throw SeekNotSupportedException(nullptr); },
         L"Seek not supported for this stream type", 0},
        {"dual detail of errno and path",
         [] { throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(2), new StringErrorDetail(L"in.ppt"))); },
         L"File not found [[" + errno2 + L",in.ppt]]", 0},
        {"HRESULT with text", [] { throw IOException(new HRESULTErrorDetail(0x80030020, L"x")); },
         L"I/O exception [HRESULT(80030020) - x]", static_cast<int>(0x80030020)},
        {"HRESULT without text", [] { throw FileCreateException(new HRESULTErrorDetail(0x80030020, L"")); },
         L"File creation failed [HRESULT(80030020)]", static_cast<int>(0x80030020)},
        {"HRESULT 1", [] { throw TempFileCreationException(new HRESULTErrorDetail(1, L"")); },
         L"Temporary file creation failed [HRESULT(1)]", 1},
        {"Win32 facility has no system text",
         [] { throw NewVersionException(new HRESULTErrorDetail(0x80070005, L"t")); },
         L"File created by new version of Office [HRESULT(80070005) - t]", static_cast<int>(0x80070005)},
        {"errno detail code", [] { throw IOException(new ErrnoErrorDetail(28)); },
         L"I/O exception [errno(28) - " + makesvstring(std::strerror(28)) + L"]", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Catching by const Exception& reaches the derived description() and code(), so each
            // derived type's text shows even through the base.
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(e.description(), c.expected);
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

TEST(Exception, FamilyIsCatchableByItsBases)
{
    EXPECT_THROW(throw FileNotFoundException(nullptr), IOException);
    EXPECT_THROW(throw TempFileCreationException(nullptr), IOException);
    EXPECT_THROW(throw NewVersionException(nullptr), Exception);
    // NewVersionException derives from Exception but not from IOException, so the first handler
    // must not match.
    try {
        throw NewVersionException(nullptr);
    } catch (const IOException&) {
        ADD_FAILURE() << "NewVersionException is not an I/O failure";
    } catch (const Exception&) {
    }
}

// Counts destructions, so the test can see exactly when an exception's detail is freed.
struct CountingDetail : ErrorDetail {
    static int destroyed;
    ~CountingDetail() override { ++destroyed; }
    int code() const override { return 7; }
    svstring description() const override { return L"counted"; }
};
int CountingDetail::destroyed = 0;

TEST(Exception, DetailIsSharedByCopiesAndFreedOnce)
{
    CountingDetail::destroyed = 0;
    try {
        throw IOException(new CountingDetail);
    } catch (const IOException& caught) {
        IOException copy = caught;  // what a handler catching by value holds
        // Converting to the base Exception still shares the same detail: the pointers are equal,
        // and nothing is freed while the copies live.
        Exception second = copy;
        EXPECT_EQ(second.code(), 7);
        EXPECT_EQ(copy.detail(), second.detail());
        EXPECT_EQ(CountingDetail::destroyed, 0);
    }
    // The detail is freed exactly once, after the last copy and the thrown object are gone.
    EXPECT_EQ(CountingDetail::destroyed, 1);

    CountingDetail::destroyed = 0;
    { DualErrorDetail dual(new CountingDetail, new CountingDetail); }
    EXPECT_EQ(CountingDetail::destroyed, 2);
}

TEST(Exception, MakesvstringDecodesUtf8WhateverTheLocale)
{
    EXPECT_EQ(makesvstring(""), L"");
    // A null pointer gives an empty string.
    EXPECT_EQ(makesvstring(nullptr), L"");
    EXPECT_EQ(makesvstring("No such file"), L"No such file");
    // A four-byte UTF-8 sequence becomes one wchar_t, since svstring holds UTF-32.
    EXPECT_EQ(makesvstring("caf\xC3\xA9 \xF0\x9F\x98\x80"), svstring(L"caf\u00E9 ") + wchar_t(0x1F600));
    // A byte that starts no valid sequence is replaced, and decoding goes on.
    EXPECT_EQ(makesvstring("a\xFF" "b\xC3"), L"a\uFFFDb\uFFFD");
}

} // namespace
