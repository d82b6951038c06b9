// Cropping a blip's picture to what its shapes show and scaling it to the largest size at
// which any of them displays it.
#include "drawing/Blip.h"

#include "drawing/Properties.h"
#include "foundation/Settings.h"
#include "picture/RasterImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace svtrengine {

void getAnchorsAndCropsFromProperties(const std::vector<Properties*>& shapes,
                                      std::vector<SVRectangle<double>>& anchors, std::vector<CropData>& crops)
{
    for (Properties* shape : shapes) {
        MSORECT crop;
        if (shape->pid(Properties::pidPib) && shape->crop(crop))
            crops.emplace_back(crop.left / 65536.0, crop.top / 65536.0, crop.right / 65536.0, crop.bottom / 65536.0,
                               shape);
        else
            crops.emplace_back(0.0, 0.0, 0.0, 0.0, nullptr);
        const MSORECT a = shape->anchor();
        anchors.emplace_back(a.left, a.top, a.right, a.bottom);
    }
}

int roundForBlip(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = value >= 0 ? value + 0.5 : value - 0.5;
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

namespace {

// The size the whole picture needs so that a shape showing `shown` pixels of it through the
// visible fraction gets one picture pixel per display pixel. A need that is not a number
// (a zero extent over a zero fraction) asks for the picture as it is.
double need(double shown, double fraction)
{
    const double n = shown / fraction;
    return std::isnan(n) ? HUGE_VAL : n;
}

} // namespace

bool Blip::resize(RasterImageWrapper& image, double pixelsX, double pixelsY, MSOPOINT reference, Settings* settings,
                  bool noResample)
{
    m_crops.clear();
    std::vector<SVRectangle<double>> anchors;
    getAnchorsAndCropsFromProperties(m_shapes, anchors, m_crops);

    if (settings->allowCropping()) {
        const double width = image.width();
        const double height = image.height();
        std::vector<SVRectangle<double>> shown;
        shown.reserve(m_crops.size());
        bool any = false;
        SVRectangle<double> all;
        for (const CropData& c : m_crops) {
            shown.emplace_back(c.left() * width, c.top() * height, (1 - c.right()) * width, (1 - c.bottom()) * height);
            if (!c.isVisible())
                continue;
            const SVRectangle<double>& r = shown.back();
            if (!any) {
                all = r;
                any = true;
                continue;
            }
            all.x1(std::min(all.x1(), r.x1()));
            all.y1(std::min(all.y1(), r.y1()));
            all.x2(std::max(all.x2(), r.x2()));
            all.y2(std::max(all.y2(), r.y2()));
        }
        if (!any)
            return false;
        all.x1(std::max(all.x1(), 0.0));
        all.y1(std::max(all.y1(), 0.0));
        all.x2(std::min(all.x2(), width));
        all.y2(std::min(all.y2(), height));

        if (all.width() != width || all.height() != height) {
            // The cut is made on whole pixels: its edges are rounded (not its origin and
            // extent one by one, which could reach a pixel past the picture), and the shapes'
            // crops are re-expressed against the pixels actually kept.
            const int x = roundForBlip(all.x1());
            const int y = roundForBlip(all.y1());
            image.crop(x, y, roundForBlip(all.x2()) - x, roundForBlip(all.y2()) - y);
            const double cropWidth = image.width();
            const double cropHeight = image.height();
            for (size_t i = 0; i < m_crops.size(); ++i) {
                const SVRectangle<double>& r = shown[i];
                m_crops[i].left((r.x1() - x) / cropWidth);
                m_crops[i].top((r.y1() - y) / cropHeight);
                m_crops[i].right(1 - (r.x2() - x) / cropWidth);
                m_crops[i].bottom(1 - (r.y2() - y) / cropHeight);
            }
        }
    }

    if (!noResample && settings->allowResizing() && !image.tag().isMarkedNoResize()) {
        double neededWidth = 0;
        double neededHeight = 0;
        for (size_t i = 0; i < m_crops.size(); ++i) {
            const CropData& c = m_crops[i];
            if (!c.isVisible())
                continue;
            const double shownWidth = anchors[i].width() / reference.x * pixelsX;
            const double shownHeight = anchors[i].height() / reference.y * pixelsY;
            neededWidth = std::max(neededWidth, need(shownWidth, 1 - c.right() - c.left()));
            neededHeight = std::max(neededHeight, need(shownHeight, 1 - c.bottom() - c.top()));
        }
        const double width = image.width();
        const double height = image.height();
        double newWidth = std::min(width, neededWidth);
        double newHeight = std::min(height, neededHeight);
        if (preserveAspect()) {
            if (width / height < newWidth / newHeight)
                newHeight = height / width * newWidth;
            else
                newWidth = width / height * newHeight;
        }
        newWidth = std::max(newWidth, 2.0);
        newHeight = std::max(newHeight, 2.0);
        const int w = static_cast<int>(std::min(newWidth, width));
        const int h = static_cast<int>(std::min(newHeight, height));
        if (w != image.width() || h != image.height())
            image.resample(w, h);
    }
    return true;
}

} // namespace svtrengine
