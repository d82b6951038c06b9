/*
 * Holds one shape's crop fractions and, on request, writes them back to that shape's property
 * table.
 */
#include "drawing/CropData.h"

#include "drawing/Properties.h"

namespace svtrengine {

CropData::CropData(double left, double top, double right, double bottom, Properties* properties)
    : m_bottom(bottom), m_left(left), m_properties(properties), m_right(right), m_top(top)
{
}

CropData::~CropData() = default;

bool CropData::isVisible() const
{
    // An edge at 1.0 or more cuts away the whole picture, so that shape shows none of it.
    return m_left < 1.0 && m_top < 1.0 && m_right < 1.0 && m_bottom < 1.0;
}

void CropData::crop()
{
    if (m_properties)
        m_properties->crop(m_left, m_top, m_right, m_bottom);
}

} // namespace svtrengine
