#include "xlsx/XLSX_ZOrderCheck.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"

namespace svtrengine {

void XLSX_ZOrderCheck::ZOrderCheck(const std::vector<svstring>& sheets, const std::vector<NestedZorderInfo>& packages,
                                   std::vector<OOEmbeddedInfo>* pvObjects)
{
    require(pvObjects != nullptr, L"pvObjects != NULL");
    std::vector<OOEmbeddedInfo>& objects = *pvObjects;

    // Above a package.
    for (const svstring& sheet : sheets)
        for (const NestedZorderInfo& package : packages) {
            if (package.sheetPath != sheet)
                continue;
            for (OOEmbeddedInfo& object : objects)
                if (package.zOrder < object.elementIndex && object.containerPartPath == sheet &&
                    OOXMLUtils::Intersection(object.shapeRect, package.rect))
                    object.keepUnflattened = true;
        }

    // Above an object that stays. One pass is enough: a mark only goes to a higher object of
    // the same worksheet, which comes later in the list and passes its mark on in its turn.
    for (const svstring& sheet : sheets)
        for (std::size_t o = 0; o < objects.size(); ++o) {
            if (!objects[o].keepUnflattened || objects[o].containerPartPath != sheet)
                continue;
            for (std::size_t p = 0; p < objects.size(); ++p) {
                if (p == o)
                    continue;
                if (objects[o].elementIndex < objects[p].elementIndex && objects[p].containerPartPath == sheet &&
                    OOXMLUtils::Intersection(objects[o].shapeRect, objects[p].shapeRect))
                    objects[p].keepUnflattened = true;
            }
        }
}

} // namespace svtrengine
