// Stands in for the presentation stream of an embedded package in the part readers' tests:
// records the size of every package read, in order, while a NestedProbeScope registers it.
#pragma once

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"

#include <cstddef>
#include <vector>

namespace svtrtest {

class NestedProbe : public svtrengine::OptimizableStream {
public:
    explicit NestedProbe(const svstring& input) : m_input(input) {}
    void Read() override { reads().push_back(readFile(toUTF8Path(m_input)).size()); }
    int DotsPerInch() override { return 0; }
    // The input size of every embedded package read, in order.
    static std::vector<std::size_t>& reads()
    {
        static std::vector<std::size_t> list;
        return list;
    }
    static svtrengine::IOptimizableStream* make(const svstring& input, const svstring&, svtrengine::Settings*,
                                                svtrengine::Progress*)
    {
        return new NestedProbe(input);
    }

private:
    svstring m_input;
};

// Registers the probe for presentation packages while it lives.
struct NestedProbeScope {
    NestedProbeScope()
    {
        NestedProbe::reads().clear();
        svtrengine::NestedStreamFactory::Register(svtrengine::NestedStreamFactory::kind_PPTX, &NestedProbe::make);
    }
    ~NestedProbeScope()
    {
        svtrengine::NestedStreamFactory::Register(svtrengine::NestedStreamFactory::kind_PPTX, nullptr);
    }
};

} // namespace svtrtest
