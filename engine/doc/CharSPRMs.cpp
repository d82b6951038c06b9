/*
 * Walks the sprms of one CHPX. It reads each 16-bit code, keeps the sprmCPicLocation operand and
 * the picture, data and OLE flags, and skips every other operand by its size class. m_cb counts
 * the CHPX bytes still unread, and each step subtracts what it consumes. An operand that would run
 * past the CHPX sets m_cb to 0, which ends the loop.
 */
#include "doc/CharSPRMs.h"

#include "storage/StreamPair.h"
#include "doc/MainStream.h"

namespace svtrengine {

CharSPRMs::CharSPRMs(MainStream* main, int chpx)
    : m_cb(0), m_bData(false), m_bOLE(false), m_bPicture(false), m_sprm(0), m_picLocation(0), m_picLocationOffset(0)
{
    walk(main->bytes(), static_cast<unsigned int>(chpx));
}

CharSPRMs::CharSPRMs(const StreamPair& main, unsigned int chpx)
    : m_cb(0), m_bData(false), m_bOLE(false), m_bPicture(false), m_sprm(0), m_picLocation(0), m_picLocationOffset(0)
{
    walk(main, chpx);
}

CharSPRMs::~CharSPRMs() = default;

void CharSPRMs::walk(const StreamPair& main, unsigned int chpx)
{
    main.seek(chpx, 0);
    m_cb = main.readByte();
    while (m_cb > 0) {
        // A single byte left cannot hold a 16-bit code, so the walk stops there.
        if (m_cb < 2)
            break;
        m_sprm = main.read16();
        m_cb -= 2;
        if (!opcodeHandled(main))
            readData(main);
    }
}

bool CharSPRMs::opcodeHandled(const StreamPair& main)
{
    switch (m_sprm & 0x1FF) {
    case ispmdPicLocation:
        if (m_cb < 4) {
            m_cb = 0;
            return true;
        }
        m_picLocationOffset = main.tell();
        m_picLocation = main.read32();
        m_cb -= 4;
        // A run already marked as data or OLE keeps that mark. Otherwise the location makes it a
        // picture, though a later sprmCFOle2 or sprmCFData can still change that.
        if (!m_bData && !m_bOLE)
            m_bPicture = true;
        return true;
    case ispmdFOle2:
        m_bPicture = false;
        m_bOLE = true;
        return false;
    case ispmdFData:
        // sprmCFData turns the run into a data run only when a location has already made it a
        // picture.
        if (m_bPicture) {
            m_bPicture = false;
            m_bData = true;
        }
        return false;
    default:
        return false;
    }
}

unsigned int CharSPRMs::fixedOperandSize(uint16_t sprm)
{
    switch (sprm >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: return 0;
    }
}

void CharSPRMs::readData(const StreamPair& main)
{
    unsigned int size = fixedOperandSize(m_sprm);
    if (size == 0) {
        // A size byte, then that many bytes.
        if (m_cb < 1) {
            m_cb = 0;
            return;
        }
        size = main.readByte();
        m_cb -= 1;
    }
    if (size > m_cb) {
        m_cb = 0;
        return;
    }
    main.seek(size, 1);
    m_cb -= size;
}

} // namespace svtrengine
