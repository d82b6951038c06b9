// Settings and progress objects of the writing tests.
#pragma once

#include "foundation/Progress.h"
#include "foundation/Settings.h"

#include <string>

namespace wtest {

// The command line's settings, or (frozen) settings that allow no change of any picture.
class TestSettings : public svtrengine::Settings {
public:
    explicit TestSettings(bool frozen = false) : m_frozen(frozen) {}
    bool allowCropping() const override { return !m_frozen; }
    bool allowResizing() const override { return !m_frozen; }
    int dotsPerInch() const override { return 128; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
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
};

// Never flattens; cancels from the cancelAt-th update on (0: never).
class TestProgress : public svtrengine::Progress {
public:
    explicit TestProgress(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int units, bool) override { announced += units; }
    bool update(unsigned int, bool) override { return m_cancelAt != 0 && ++updates >= m_cancelAt; }

    unsigned long long announced = 0;
    int updates = 0;

private:
    int m_cancelAt;
};

} // namespace wtest
