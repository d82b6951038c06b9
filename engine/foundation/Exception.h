// The engine's failure reports: an exception class names the kind of failure, an optional
// error detail says what exactly went wrong. Throw by value with a heap-allocated detail:
//     throw IOException(new StringErrorDetail(L"..."));
// Copies of one exception share its detail; it is freed with the last copy.
#pragma once

#include "foundation/svstring.h"

#include <memory>

namespace svtrengine {

class ErrorDetail {
public:
    virtual ~ErrorDetail();
    // A number that classifies the detail.
    virtual int code() const = 0;
    virtual svstring description() const = 0;
};

// A plain text; code 0.
class StringErrorDetail : public ErrorDetail {
public:
    explicit StringErrorDetail(const svstring& text);
    int code() const override;
    svstring description() const override;
private:
    svstring m_text;
};

// A C library errno value with its strerror text.
class ErrnoErrorDetail : public ErrorDetail {
public:
    explicit ErrnoErrorDetail(int errorNumber);
    int code() const override;
    svstring description() const override;
private:
    int m_errno;
};

// A structured-storage result code and a text naming the operation.
class HRESULTErrorDetail : public ErrorDetail {
public:
    HRESULTErrorDetail(int resultCode, const svstring& text);
    int code() const override;
    svstring description() const override;
private:
    int m_hr;
    svstring m_text;
};

// Two details, both owned; code 0; described as "[first,second]".
class DualErrorDetail : public ErrorDetail {
public:
    DualErrorDetail(const ErrorDetail* first, const ErrorDetail* second);
    ~DualErrorDetail() override;
    DualErrorDetail(const DualErrorDetail&) = delete;
    DualErrorDetail& operator=(const DualErrorDetail&) = delete;
    int code() const override;
    svstring description() const override;
    const ErrorDetail* first() const { return m_first; }
    const ErrorDetail* second() const { return m_second; }
private:
    const ErrorDetail* m_first;
    const ErrorDetail* m_second;
};

// Root of the engine's exceptions (deliberately not derived from std::exception).
class Exception {
public:
    // Takes ownership of the detail; null is allowed.
    explicit Exception(ErrorDetail* detail = nullptr);
    virtual ~Exception();
    // The class's fixed text.
    virtual svstring typeDescription() const;
    // The detail's code; 0 when there is no detail.
    int code() const;
    // typeDescription(), then " [" + the detail's description + "]" when a detail is present.
    svstring description() const;
    // The detail, or null.
    const ErrorDetail* detail() const { return m_detail.get(); }
private:
    std::shared_ptr<ErrorDetail> m_detail;
};

// Declares an exception class that only overrides typeDescription(). Usable by every subsystem:
//     SVTR_DECLARE_EXCEPTION(ZipException, Exception, L"Zip exception")
#define SVTR_DECLARE_EXCEPTION(Name, Base, Text)                                   \
    class Name : public Base {                                                     \
    public:                                                                        \
        explicit Name(::svtrengine::ErrorDetail* detail = nullptr) : Base(detail) {} \
        svstring typeDescription() const override { return Text; }                \
    };

SVTR_DECLARE_EXCEPTION(IOException, Exception, L"I/O exception")
SVTR_DECLARE_EXCEPTION(FileNotFoundException, IOException, L"File not found")
SVTR_DECLARE_EXCEPTION(FileCreateException, IOException, L"File creation failed")
SVTR_DECLARE_EXCEPTION(SeekNotSupportedException, IOException, L"Seek not supported for this stream type")
SVTR_DECLARE_EXCEPTION(TempFileCreationException, IOException, L"Temporary file creation failed")
SVTR_DECLARE_EXCEPTION(NewVersionException, Exception, L"File created by new version of Office")

// Widens a NUL-terminated narrow text. The engine's narrow texts (C library and zlib messages,
// paths) are UTF-8, so this decodes UTF-8 whatever the process locale; a byte that is not
// part of a valid UTF-8 sequence becomes U+FFFD. A null pointer gives an empty string.
svstring makesvstring(const char* text);

// An internal precondition of the engine: a failed one is a plain Exception carrying the
// condition's text.
inline void require(bool condition, const wchar_t* text)
{
    if (!condition)
        throw Exception(new StringErrorDetail(text));
}

// A file that does not read or write as it must: an IOException carrying the text.
[[noreturn]] inline void fail(const wchar_t* text)
{
    throw IOException(new StringErrorDetail(text));
}

// A system call that failed: an IOException carrying what was being done and the errno.
[[noreturn]] inline void failErrno(const svstring& what, int number)
{
    throw IOException(new DualErrorDetail(new StringErrorDetail(what), new ErrnoErrorDetail(number)));
}

} // namespace svtrengine
