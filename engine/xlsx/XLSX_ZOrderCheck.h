// The stacking rule for flattening the objects of a workbook: an object that lies above an
// embedded package of its worksheet and overlaps it must stay an object, and so must every
// object that lies above and overlaps an object that stays; marks climb through chains of
// overlapping objects. Within a worksheet a larger position among its x:oleObject elements
// lies higher; positions of different worksheets are never compared. Rectangles that only
// touch overlap.
#pragma once

#include "foundation/svstring.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"

#include <vector>

namespace svtrengine {

class XLSX_ZOrderCheck {
public:
    XLSX_ZOrderCheck() = delete;

    // Sets keepUnflattened on the objects (each worksheet's in ascending elementIndex order)
    // that must stay objects; never clears a mark. An object marked before the call starts
    // the second phase like one marked by the first.
    static void ZOrderCheck(const std::vector<svstring>& sheets, const std::vector<NestedZorderInfo>& packages,
                            std::vector<OOEmbeddedInfo>* pvObjects);
};

} // namespace svtrengine
