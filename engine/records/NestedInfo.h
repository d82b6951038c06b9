// An embedded Office package that is optimized as a document of its own. A NestedInfo owns
// the two temporary files of the embedded package (extracted input, optimized output); it
// is created with new, shared through std::shared_ptr and never copied.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/sv_scoped_ptr.h"
#include "foundation/svstring.h"

namespace svtrengine {

// Stacking data of an embedded package's object; only the workbook reader fills it.
struct NestedZorderInfo {
    // Position of the object among the sheet's x:oleObject elements.
    int zOrder = 0;
    // The worksheet part that holds it.
    svstring sheetPath;
    // The object's shape rectangle in inches.
    SVRectangle<double> rect;
};

struct NestedInfo {
    // Both files get their names at once; each file comes into being with its first writer.
    NestedInfo() : inputFile(new TempFile(true)), outputFile(new TempFile(true)) {}
    NestedInfo(const NestedInfo&) = delete;
    NestedInfo& operator=(const NestedInfo&) = delete;

    // The embedded package's part in the embedding archive.
    svstring partName;
    // The package as extracted: the nested stream's input.
    sv_scoped_ptr<TempFile> inputFile;
    // Where the nested stream writes the optimized package; put back under partName.
    sv_scoped_ptr<TempFile> outputFile;
    NestedZorderInfo zorder;
};

} // namespace svtrengine
