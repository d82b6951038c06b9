/*
 * Keeps one constructor per package kind in a file-level table that Register fills and Create
 * calls. Kinds outside 1..3 are refused by Register and make no stream in Create.
 */
#include "optimize/NestedStreamFactory.h"

#include <stdexcept>

namespace svtrengine {

namespace {

// Indexed by kind; element 0 (no package) never holds a constructor.
NestedStreamFactory::Constructor g_constructors[4] = {nullptr, nullptr, nullptr, nullptr};

bool validKind(int kind)
{
    // The range 1..3 also keeps every index inside the four-element table.
    return kind >= NestedStreamFactory::kind_DOCX && kind <= NestedStreamFactory::kind_XLSX;
}

} // namespace

void NestedStreamFactory::Register(int kind, Constructor constructor)
{
    if (!validKind(kind))
        throw std::invalid_argument("NestedStreamFactory::Register: unknown package kind");
    g_constructors[kind] = constructor;
}

bool NestedStreamFactory::IsRegistered(int kind)
{
    return validKind(kind) && g_constructors[kind] != nullptr;
}

IOptimizableStream* NestedStreamFactory::Create(int kind, const svstring& input, const svstring& output,
                                                Settings* settings, Progress* progress)
{
    // An unregistered or out-of-range kind yields null without touching the table.
    if (!IsRegistered(kind))
        return nullptr;
    return g_constructors[kind](input, output, settings, progress);
}

} // namespace svtrengine
