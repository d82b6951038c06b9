// The walk of one CHPX (a size byte and that many bytes of character sprms) of a Word 97-2003
// "WordDocument" stream, keeping what picture optimization needs: the picture location
// (sprmCPicLocation, an offset in "Data" or an object's number) and whether the run is a
// picture, a data run (sprmCFData after the location) or an embedded object (sprmCFOle2).
#pragma once

#include <cstdint>

namespace svtrengine {

class StreamPair;
class MainStream;

class CharSPRMs {
public:
    enum : uint16_t {
        ispmdPicLocation = 3,
        ispmdFData = 6,
        ispmdFOle2 = 10,
    };

    // The operand size of a sprm by its spra (bits 13-15); 0 for spra 6, whose operand
    // carries its own size.
    static unsigned int fixedOperandSize(uint16_t sprm);

    // Walks the CHPX at position chpx of the stream. No byte after the CHPX is read: a sprm
    // whose code or operand would run past its size ends the walk. Read and seek failures of
    // the stream pass on.
    CharSPRMs(MainStream* main, int chpx);
    CharSPRMs(const StreamPair& main, unsigned int chpx);
    virtual ~CharSPRMs();

    bool isPicture() const { return m_bPicture; }
    bool isData() const { return m_bData; }
    bool isOLE2() const { return m_bOLE; }
    // The operand of sprmCPicLocation and the stream offset where it lies; 0 without one.
    uint32_t picLocation() const { return m_picLocation; }
    uint32_t picLocationOffset() const { return m_picLocationOffset; }

private:
    void walk(const StreamPair& main, unsigned int chpx);
    // Handles the current code; true when it consumed the operand, false when the operand is
    // to be skipped; ends the walk (m_cb 0) when the operand runs past the CHPX.
    bool opcodeHandled(const StreamPair& main);
    // Skips the current operand by its size class, or ends the walk when it runs past.
    void readData(const StreamPair& main);

    unsigned int m_cb;
    bool m_bData;
    bool m_bOLE;
    bool m_bPicture;
    uint16_t m_sprm;
    uint32_t m_picLocation;
    uint32_t m_picLocationOffset;
};

} // namespace svtrengine
