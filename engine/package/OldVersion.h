// Refuses PowerPoint 4 and PowerPoint 95 compound files, which the engine cannot rewrite.
#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

class OLEStorage;

// The Word and Excel 97-2003 drivers throw it too. Its text names the program whose file was
// refused ("Old version of PowerPoint" unless told otherwise): what the user reads names the
// document's own program.
class OldVersionException : public Exception {
public:
    explicit OldVersionException(ErrorDetail* detail = nullptr, const wchar_t* program = L"PowerPoint")
        : Exception(detail), m_program(program)
    {
    }
    svstring typeDescription() const override { return L"Old version of " + m_program; }

private:
    svstring m_program;
};

// A guard: constructing it is the check. OldVersionException with the detail
// "Old version of PowerPoint" when the storage holds a "PP40" or a "Header" stream (the
// streams of PowerPoint 4 and 95); the storage's Exception "Invalid read stream handle" when
// it has no read storage.
class OldVersion {
public:
    explicit OldVersion(const OLEStorage& storage);
    virtual ~OldVersion();
    OldVersion(const OldVersion&) = delete;
    OldVersion& operator=(const OldVersion&) = delete;
};

} // namespace svtrengine
