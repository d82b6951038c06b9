// Makes the stream of an embedded Office package by its kind (OOXMLUtils::OptimizableType:
// 1 word-processing, 2 presentation, 3 spreadsheet). The package drivers live in layers
// above this one, so each kind's constructor is registered by the layer that links every
// format (at start-up); a kind without a constructor makes no stream.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

class IOptimizableStream;
class Progress;
class Settings;

class NestedStreamFactory {
public:
    enum Kind { kind_None = 0, kind_DOCX = 1, kind_PPTX = 2, kind_XLSX = 3 };

    // Builds a package stream reading `input` and writing `output`, as the drivers'
    // constructors do; may throw (for instance NewVersionException).
    typedef IOptimizableStream* (*Constructor)(const svstring& input, const svstring& output, Settings* settings,
                                               Progress* progress);

    NestedStreamFactory() = delete;

    // Replaces any earlier constructor of the kind; null removes it. Kinds outside 1..3
    // are refused (std::invalid_argument).
    static void Register(int kind, Constructor constructor);
    static bool IsRegistered(int kind);
    // A new stream owned by the caller, or null when the kind has no constructor.
    static IOptimizableStream* Create(int kind, const svstring& input, const svstring& output, Settings* settings,
                                      Progress* progress);
};

} // namespace svtrengine
