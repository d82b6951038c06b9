// Helpers of the workbook driver tests: one run of the driver in the process, the way the
// developer tool runs it, and the independent checker's verdict on a file.
#pragma once

#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "foundation/svstring.h"
#include "w_TestSettings.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace svtrtest {
class ScopedTempDir;
}

namespace xlstest {

// Answers the flatten question as told; asks to cancel from its cancelAt-th update on (0 never).
class DriverProgress : public svtrengine::Progress {
public:
    explicit DriverProgress(bool flatten = false, int cancelAt = 0) : m_flatten(flatten), m_cancelAt(cancelAt) {}
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return m_flatten;
    }
    void size(unsigned int units, bool) override { announced += units; }
    bool update(unsigned int, bool) override { return m_cancelAt != 0 && ++updates >= m_cancelAt; }

    unsigned long long announced = 0;
    int updates = 0;
    int questions = 0;

private:
    bool m_flatten;
    int m_cancelAt;
};

// Settings that allow no change of any picture: the writing tests' frozen settings.
typedef wtest::TestSettings FrozenSettingsBase;
class FrozenSettings : public FrozenSettingsBase {
public:
    FrozenSettings() : FrozenSettingsBase(true) {}
};

struct DriverRun {
    enum Outcome { Completed, Encrypted, Cancelled, Failed } outcome = Failed;
    std::string error;                  // the failure's description
    std::vector<svstring> flattened;
};

// Construct (read), passwordProtected (encrypted: stop), blipInfo, optimize, write, destroy.
DriverRun runExcel(const std::string& input, const std::string& output, svtrengine::Settings& settings,
                   svtrengine::Progress& progress);

// A compound file "book.xls" in tmp whose root holds one stream of that name and those bytes.
std::string compoundFile(const svtrtest::ScopedTempDir& tmp, const wchar_t* name, const std::vector<unsigned char>& bytes);

// What xls_check.py says of a file.
struct Check {
    int status = -1;
    std::vector<std::string> sheets; // index, name and cell digest of each sheet
    std::vector<long long> boundsheets;
    std::vector<long long> extsst;
    unsigned long long group = 0;
    std::vector<std::string> bad;
    std::string report;
};
Check check(const std::string& file);

// Every stream of a compound file by its path ("storage/stream"): digest and size.
typedef std::map<svstring, std::string> Streams;
Streams streams(const std::string& file);
// The decoded pixels of each blip store entry's picture, as digests in store order.
std::vector<std::string> pixels(const std::string& file);

} // namespace xlstest
