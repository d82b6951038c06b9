// Shared pieces of the engine API tests: a stand-in presentation driver registered with the
// factory of embedded packages, a progress object that records what it is told, and a small
// presentation package made at test time.
#pragma once

#include "foundation/Progress.h"
#include "foundation/svstring.h"
#include "optimize/OptimizableStreamImpl.h"

#include <string>
#include <vector>

namespace apitest {

// What the stand-in driver does, and what was asked of it.
struct StandInScript {
    enum WriteMode { CopyInput, PartialThenThrow };
    unsigned int effort = 0;
    bool readThrows = false;
    WriteMode writeMode = CopyInput;
    std::vector<std::string> calls;  // "construct", "Read", "Optimize", "Write"
};

// The stand-in reads nothing, reports `effort`, asks Progress::update once while optimizing
// (a true answer stops it) and writes a copy of its input, or half of one before failing.
class StandInPackage : public svtrengine::OptimizableStreamImpl {
public:
    StandInPackage(const svstring& input, const svstring& output, svtrengine::Settings* settings,
                   svtrengine::Progress* progress);
    void Read() override;
    unsigned int TotalEffort() const override;
    bool Optimize(svtrengine::Settings* settings, svtrengine::Progress* progress) override;
    void Write() override;

    static StandInScript script;
    // Puts the stand-in in place of the presentation driver (and takes it away again).
    static void install();
    static void uninstall();
};

class RecordingProgress : public svtrengine::Progress {
public:
    void fillBar() override { ++fills; }
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int units, bool) override { sizes.push_back(units); }
    bool update(unsigned int, bool) override
    {
        ++updates;
        return cancel;
    }

    bool cancel = false;
    int fills = 0;
    int updates = 0;
    std::vector<unsigned int> sizes;
};

// A minimal presentation package holding an embedded OLE object part
// (ppt/embeddings/oleObject1.bin).
void makePackage(const std::string& path);
// The general-purpose flag of the package's central-directory entry of that part.
int oleObjectFlag(const std::string& path);

} // namespace apitest
