// Settings and progress objects of the writing tests.
#pragma once

#include "foundation/Progress.h"
#include "foundation/Settings.h"

#include <string>

namespace wtest {

// The command line's settings, or (frozen) settings that allow no change of any picture;
// either may flatten embedded objects.
class TestSettings : public svtrengine::Settings {
public:
    explicit TestSettings(bool frozen = false, bool flatten = false) : m_frozen(frozen), m_flatten(flatten) {}
    bool allowCropping() const override { return !m_frozen; }
    bool allowResizing() const override { return !m_frozen; }
    int dotsPerInch() const override { return 128; }
    bool flattenEmbeddedObjects(std::wstring) const override { return m_flatten; }
    bool allowJpeg() const override { return !m_frozen; }
    int jpegFileMinPixelSize() const override { return 5; }
    int jpegQualityJPEG() const override { return 6; }
    int jpegQuality() const override { return 6; }
    double jpegThreshold() const override { return 0.1; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return 768; }
    int targetWidth() const override { return 1024; }

private:
    bool m_frozen;
    bool m_flatten;
};

// Answers every flatten question alike; cancels from the cancelAt-th update on (0: never).
class TestProgress : public svtrengine::Progress {
public:
    explicit TestProgress(int cancelAt = 0, bool flatten = false) : m_cancelAt(cancelAt), m_flatten(flatten) {}
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return m_flatten; }
    void size(unsigned int units, bool) override { announced += units; }
    bool update(unsigned int, bool) override { return m_cancelAt != 0 && ++updates >= m_cancelAt; }

    unsigned long long announced = 0;
    int updates = 0;

private:
    int m_cancelAt;
    bool m_flatten;
};

} // namespace wtest
