// Helpers of the blip and document optimization tests: settings and progress objects with
// what a test needs, pictures built in memory, shapes built from property entries, and a
// presentation file opened and read.
#pragma once

#include "PptBytes.h"
#include "TestSupport.h"

#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "picture/RasterImage.h"
#include "drawing/Blip.h"
#include "ppt/CurrentUser.h"
#include "ppt/Document.h"
#include "ppt/Pictures.h"
#include "storage/OLEStorage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace opttest {

using ppttest::Bytes;

struct TestSettings : svtrengine::Settings {
    bool cropping = true;
    bool resizing = true;
    bool jpeg = true;
    int quality = 7;
    double threshold = 0.0;
    int width = 1280;
    int height = 720;

    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return 96; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
    bool allowJpeg() const override { return jpeg; }
    int jpegFileMinPixelSize() const override { return 0; }
    int jpegQualityJPEG() const override { return quality; }
    int jpegQuality() const override { return quality; }
    double jpegThreshold() const override { return threshold; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return height; }
    int targetWidth() const override { return width; }
};

// Answers the flatten question from a list (the last answer repeats) and cancels at the
// given update (counting from 1; 0 never).
struct TestProgress : svtrengine::Progress {
    std::vector<bool> answers{false};
    int cancelAt = 0;
    std::vector<std::wstring> asked;
    std::vector<unsigned int> updates;
    unsigned int announced = 0;

    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring& name) override
    {
        const size_t n = asked.size();
        asked.push_back(name);
        return answers.at(std::min(n, answers.size() - 1));
    }
    void size(unsigned int units, bool) override { announced += units; }
    bool update(unsigned int units, bool) override
    {
        updates.push_back(units);
        return cancelAt != 0 && static_cast<int>(updates.size()) == cancelAt;
    }
};

// A 24-bit BMP of w x h: a smooth pattern (compresses like a photograph), noise (does not
// compress), one flat colour, or black and white pixels at random (sharp detail like text).
enum class Fill { pattern, noise, flat, sharp, stripes };
Bytes bmp(int w, int h, Fill fill = Fill::pattern);
// The same as a decoded picture.
svtrengine::RasterImage picture(int w, int h, Fill fill = Fill::pattern);
// The picture encoded as PNG (format 1) or JPEG (2), and a PNG padded with a text chunk of
// padding bytes (a file larger than its picture needs).
Bytes encoded(const svtrengine::RasterImage& image, int format);
Bytes paddedPng(const svtrengine::RasterImage& image, size_t padding);
// A BLIP record: header, one identifier (all uidByte), the tag byte 0xFF, then data.
Bytes bitmapBlip(uint16_t type, const Bytes& data, unsigned char uidByte = 0x11);
// An EMF or WMF record: one identifier, the metafile header (uncompressed size, stored size,
// compression), then data.
Bytes metafileBlip(uint16_t type, const Bytes& data, uint32_t uncompressed, uint32_t stored, unsigned char compression);

// A shape of the drawing layer made from property entries {pid with flags, value}: its
// anchor is (0, 0, w, h) (no anchor record follows).
class Shape {
public:
    Shape(const std::vector<std::pair<uint16_t, uint32_t>>& entries, int32_t w, int32_t h);
    svtrengine::Properties* get() { return m_properties.get(); }

private:
    Bytes m_bytes;
    std::unique_ptr<svtrengine::MemoryInputStream> m_in;
    std::unique_ptr<svtrengine::Record> m_record;
    std::unique_ptr<svtrengine::Properties> m_properties;
};
// Crop entries in 16.16 form for a shape showing its blip 1 as a picture.
std::vector<std::pair<uint16_t, uint32_t>> croppedPicture(double left, double top, double right, double bottom);

// One blip read from a record in memory, with its blip store entry (identifier bytes 0x11,
// one reference) and the properties of its shapes.
struct BlipCandidate {
    BlipCandidate(const Bytes& record, const std::vector<Shape*>& shapes) : bytes(record)
    {
        blip.read(new svtrengine::MemoryInputStream(bytes.data(), bytes.size()), 0);
        for (Shape* s : shapes)
            blip.properties(s->get());
        const Bytes e = ppttest::fbse(static_cast<unsigned>(bytes[2] | bytes[3] << 8) - 0xF018, 0x11,
                                      static_cast<uint32_t>(bytes.size()), 1, 0);
        svtrengine::MemoryInputStream in(e.data(), e.size());
        entry.read(&in, 8, 36);
    }
    // The road of a .ppt file: the blip decodes its own picture; a shape w units wide shows
    // w * pixels / 1000 pixels.
    void optimize(TestSettings& settings, bool pngOnly = false, double pixels = 1000)
    {
        blip.optimize(&entry, pixels, pixels, svtrengine::MSOPOINT{1000, 1000}, &settings, pngOnly);
    }

    Bytes bytes;
    svtrengine::Blip blip;
    svtrengine::FileBlipStoreEntry entry;
};

// A presentation file opened and read: its document and Pictures streams. Reading failures
// pass; a document stream that is not a presentation's fails the test when `required`.
struct OpenedPresentation {
    explicit OpenedPresentation(const std::string& path, bool required = true);
    // A file without a Current User stream, read from the user edit at that offset.
    OpenedPresentation(const std::string& path, uint32_t edit);
    bool usable = false;
    svtrengine::OLEStorage storage;
    std::unique_ptr<svtrengine::Document> document;
    std::unique_ptr<svtrengine::Pictures> pictures;
    // The blip of blip index n (from 1).
    svtrengine::Blip* blip(int n) const;

private:
    void read(uint32_t edit, bool required, const std::string& path);
};

// Every container of the document's record list is 8 plus the length of each child long.
void expectConsistent(const svtrengine::Document& document);

// The picture a blip now holds: its optimized file, or its data as read.
svtrengine::RasterImage pictureOf(svtrengine::Blip& blip);

} // namespace opttest
