// The file the DOM writer writes to. Every write is checked: a failure throws IOException
// from the write itself, and close() reports what the final flush and close find, so a full
// disk never passes as a written part.
#pragma once

#include <xercesc/framework/XMLFormatter.hpp>

#include <cstdio>

namespace adapter {

class LocalFileFormatTarget : public xercesc::XMLFormatTarget {
public:
    // Creates or truncates the file; throws svtrengine::FileCreateException when it cannot.
    explicit LocalFileFormatTarget(const wchar_t* path);
    // Closes the file if close() was not called; failures are not reported here.
    ~LocalFileFormatTarget() override;
    LocalFileFormatTarget(const LocalFileFormatTarget&) = delete;
    LocalFileFormatTarget& operator=(const LocalFileFormatTarget&) = delete;

    void writeChars(const XMLByte* toWrite, XMLSize_t count, xercesc::XMLFormatter* formatter) override;
    void flush() override;
    // Flushes and closes; throws svtrengine::IOException when either fails or an earlier
    // write failed.
    void close();

private:
    void fail(int errorNumber);

    std::FILE* m_file;
    int m_errno; // the first failure, 0 while none
};

} // namespace adapter
