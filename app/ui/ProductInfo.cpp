/*
 * Returns the fixed product name and version that the windows display.
 */
#include "ProductInfo.h"

QString ProductInfo::fullStringVersion()
{
    return QStringLiteral("Sveltra for PowerPoint\u00AE v1.0.0");
}
