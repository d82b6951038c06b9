// The package drivers live above the optimization core, which makes the streams of embedded
// packages through a factory; this layer links every driver and registers them.
#include "optimize/NestedStreamFactory.h"
#include "pptx/PPTX.h"

namespace svtrengine {

void registerPackageDrivers()
{
    // A constructor put in place before the engine started (a test's stand-in) is kept.
    if (!NestedStreamFactory::IsRegistered(NestedStreamFactory::kind_PPTX))
        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &PPTX::Create);
}

} // namespace svtrengine
