// The small record the engine keeps inside every picture it writes: flags in the
// low nibble of byte 0, the JPEG quality level in its high nibble, further bytes
// carried through untouched.
#pragma once

namespace svtrengine {

class ImageTag {
public:
    enum Mask {
        mask_AlreadyOptimized = 1,
        mask_NoJPEG = 2,
        mask_NoResize = 4,
        mask_NoOptimize = 8
    };

    ImageTag();
    ImageTag(const unsigned char* data, unsigned long n);
    ImageTag(const ImageTag& other);
    ImageTag& operator=(const ImageTag& other);
    ~ImageTag();

    // Replaces the bytes by a copy of data[0..n); n == 0 empties the tag.
    void init(const unsigned char* data, unsigned long n);

    const unsigned char* data() const { return m_pbTag; }
    unsigned long size() const { return m_cbTag; }
    // Copies size() bytes into buf; returns false (copying nothing) when cbBuf is too small.
    bool get(unsigned char* buf, unsigned long cbBuf) const;

    bool isMarkedAlreadyOptimized() const { return checkFlag(mask_AlreadyOptimized); }
    bool isMarkedNoJPEG() const { return checkFlag(mask_NoJPEG); }
    bool isMarkedNoResize() const { return checkFlag(mask_NoResize); }
    bool isMarkedNoOptimize() const { return checkFlag(mask_NoOptimize); }
    int jpegQuality() const;

    void setAlreadyOptimized(bool on) { setFlag(mask_AlreadyOptimized, on); }
    void setNoJPEG(bool on) { setFlag(mask_NoJPEG, on); }
    void setNoResize(bool on) { setFlag(mask_NoResize, on); }
    void setNoOptimize(bool on) { setFlag(mask_NoOptimize, on); }
    // Keeps the flags; the high nibble takes the low four bits of level.
    void setJpegQuality(int level);

private:
    bool checkFlag(Mask mask) const;
    void setFlag(Mask mask, bool on);
    void ensureInitialised();

    unsigned char* m_pbTag;
    unsigned long m_cbTag;
};

} // namespace svtrengine
