/*
 * Holds a byte record owned as a separate heap array: copying and assignment duplicate the bytes
 * through init(), and the flag and quality setters first create a single zero byte when the record
 * is empty. Byte 0 carries four flag bits and the quality nibble, and any later bytes are only
 * copied.
 */
#include "picture/ImageTag.h"

#include <cstring>

namespace svtrengine {

ImageTag::ImageTag() : m_pbTag(nullptr), m_cbTag(0) {}

ImageTag::ImageTag(const unsigned char* data, unsigned long n) : m_pbTag(nullptr), m_cbTag(0) { init(data, n); }

ImageTag::ImageTag(const ImageTag& other) : m_pbTag(nullptr), m_cbTag(0) { init(other.m_pbTag, other.m_cbTag); }

// Self-assignment is skipped, although init() would also cope with it.
ImageTag& ImageTag::operator=(const ImageTag& other) {
    if (this != &other)
        init(other.m_pbTag, other.m_cbTag);
    return *this;
}

ImageTag::~ImageTag() { delete[] m_pbTag; }

void ImageTag::init(const unsigned char* data, unsigned long n) {
    // Copy before releasing, so that init() from our own bytes stays valid.
    unsigned char* copy = nullptr;
    if (n != 0 && data) {
        copy = new unsigned char[n];
        std::memcpy(copy, data, n);
    } else {
        n = 0;
    }
    delete[] m_pbTag;
    m_pbTag = copy;
    m_cbTag = n;
}

// An empty tag succeeds with any buffer, even a null one, because nothing is copied.
bool ImageTag::get(unsigned char* buf, unsigned long cbBuf) const {
    if (cbBuf < m_cbTag)
        return false;
    if (m_cbTag)
        std::memcpy(buf, m_pbTag, m_cbTag);
    return true;
}

int ImageTag::jpegQuality() const { return m_cbTag ? (m_pbTag[0] >> 4) : 0; }

// Example: level 9 on byte 0x03 gives 0x93, and jpegQuality() then answers 9; level 20 keeps only
// its low bits and stores 4.
void ImageTag::setJpegQuality(int level) {
    ensureInitialised();
    m_pbTag[0] = static_cast<unsigned char>(((unsigned(level) << 4) & 0xF0) | (m_pbTag[0] & 0x0F));
}

bool ImageTag::checkFlag(Mask mask) const { return m_cbTag != 0 && (m_pbTag[0] & mask) != 0; }

void ImageTag::setFlag(Mask mask, bool on) {
    ensureInitialised();
    if (on)
        m_pbTag[0] = static_cast<unsigned char>(m_pbTag[0] | mask);
    else
        m_pbTag[0] = static_cast<unsigned char>(m_pbTag[0] & ~unsigned(mask));
}

// Any setter on an empty tag makes it exactly one byte long, with all flags clear and quality 0.
void ImageTag::ensureInitialised() {
    if (m_cbTag == 0) {
        m_pbTag = new unsigned char[1];
        m_pbTag[0] = 0;
        m_cbTag = 1;
    }
}

} // namespace svtrengine
