/*
 * Parses one character-property page of the main stream. The run count comes from the page's last
 * byte, then the run boundaries and CHPX positions are read, and each run is classified by its
 * first character into pictures, embedded objects and leftover data runs, all owned here and freed
 * in cleanUp. ParseState carries the last examined position to the next page. Later calls size,
 * optimize, anchor and write what was collected.
 */
#include "doc/FKPCHPX.h"

#include "doc/CharSPRMs.h"
#include "doc/CharacterPropertyExceptions.h"
#include "doc/MainStream.h"
#include "doc/PlcfFld.h"
#include "doc/TableStream.h"
#include "drawing/Blip.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "storage/OLEStorage.h"
#include "storage/StreamPair.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace svtrengine {

namespace {

const uint32_t pageSize = 512;
const char embedPackage[] = " EMBED Package";
// sizeof counts the terminating null, which the comparison in EmbeddedPackage leaves out.
const unsigned embedPackageLength = sizeof embedPackage - 1;

} // namespace

FKPCHPX::FKPCHPX(OLEStorage* storage, MainStream* main, DataStream* data, const PieceTable& pieces, int page,
                 FileShapeAddress* addresses, ParseState& state)
    : m_crun(0), m_pStorage(storage), m_page(page), m_pData(data), m_pieceTable(pieces), m_pMain(main),
      m_pAddresses(addresses)
{
    try {
        readCrun();
        limitFCs();
        parseFKP(state);
    } catch (...) {
        cleanUp();
        throw;
    }
}

FKPCHPX::~FKPCHPX()
{
    cleanUp();
}

void FKPCHPX::cleanUp()
{
    for (CharacterPropertyExceptions* picture : m_vPictures)
        delete picture;
    for (EOStreams& object : m_vObjects)
        delete object.object;
    for (CharacterPropertyExceptions* run : m_vDataRuns)
        delete run;
    m_vDataRuns.clear();
    m_vPictures.clear();
    m_vObjects.clear();
}

uint8_t FKPCHPX::byteAt(int64_t fc) const
{
    // Positions outside the unsigned 32-bit range fail like a short read rather than seeking to a
    // truncated offset.
    if (fc < 0 || fc > UINT32_MAX)
        StreamPair::failShortRead();
    const StreamPair& main = m_pMain->bytes();
    main.seek(static_cast<unsigned int>(fc), 0);
    return main.readByte();
}

void FKPCHPX::readCrun()
{
    // A page number has 22 bits: the page lies within the 32-bit range.
    const uint64_t last = (static_cast<uint64_t>(static_cast<uint32_t>(m_page)) + 1) * pageSize - 1;
    const int8_t crun = static_cast<int8_t>(byteAt(static_cast<int64_t>(last)));
    // A count byte of 128 or more reads as negative and gives no runs. For example, page 3 takes
    // its count from byte (3+1)*512-1 = 2047.
    m_crun = crun < 0 ? 0 : crun;
}

void FKPCHPX::limitFCs()
{
    const StreamPair& main = m_pMain->bytes();
    const uint32_t start = static_cast<uint32_t>(m_page) * pageSize;
    main.seek(start, 0);
    // A page holds crun+1 boundary FCs, and the one-byte CHPX offsets follow them directly, so the
    // second loop reads on without seeking.
    for (int i = 0; i <= m_crun; ++i) {
        const uint32_t fc = main.read32();
        // A run starting at 0x600 starts at 0x800, where the text of such files begins.
        m_vRunFCs.push_back(fc == 0x600 ? 0x800 : static_cast<int>(fc));
    }
    m_vParsed.assign(static_cast<size_t>(m_crun), false);
    for (int i = 0; i < m_crun; ++i) {
        const uint8_t entry = main.readByte();
        // Offsets are in 2-byte units from the page start: entry 0x80 on page 3 gives 1536 + 256 =
        // 1792. An entry of 0 means the run has no CHPX.
        m_vChpxPositions.push_back(entry == 0 ? 0 : static_cast<int>(start + 2u * entry));
    }
}

int FKPCHPX::offset(int run) const
{
    return m_vChpxPositions.at(static_cast<size_t>(run));
}

void FKPCHPX::parseFKP(ParseState& state)
{
    bool drawn = false;
    int fieldBegin = 0;
    for (int i = 0; i < m_crun; ++i) {
        const int fc = m_vRunFCs[static_cast<size_t>(i)];
        int last = fc;
        // Each run is classified by the byte at its first FC, which in 16-bit text is the
        // character's low byte.
        switch (byteAt(fc)) {
        case 0x01:
            drawn = false;
            parsePicture(i, false);
            break;
        case 0x08:
            // The anchor is acted on only when a following paragraph-end run is preceded by a
            // picture character.
            drawn = true;
            break;
        case 0x0D:
            if (drawn) {
                // The character before the paragraph end; in 16-bit text its low byte.
                last = fc - 1;
                uint8_t before = byteAt(last);
                if (before == 0) {
                    last = fc - 2;
                    before = byteAt(last);
                }
                if (before == 0x01)
                    parsePicture(i - 1, true);
            }
            drawn = false;
            break;
        case 0x13:
            fieldBegin = fc;
            break;
        case 0x14: {
            const int separator = i;
            int width = 1;
            int pos = fc + 1;
            uint8_t next = byteAt(pos);
            // A zero byte after the separator marks 16-bit text, so characters are two bytes apart
            // from here on.
            if (next == 0) {
                width = 2;
                pos = fc + 2;
                next = byteAt(pos);
            }
            last = pos;
            if (next == 0x01) {
                pos += width;
                last = pos;
                // For example, with a separator at 100 in 8-bit text the picture is at 101 and the
                // field end is checked at 102; in 16-bit text they are at 102 and 104.
                if (byteAt(pos) == 0x15) {
                    // An embedded object shown by one picture.
                    if (fieldBegin == 0)
                        fieldBegin = (i == 0 ? state.prevRgfc : m_vRunFCs[static_cast<size_t>(i) - 1]) - width;
                    const int picture = pos - width;
                    if (i + 1 < m_crun && picture == m_vRunFCs[static_cast<size_t>(i) + 1])
                        ++i;
                    parsePicture(i, false);
                    // The object's properties come from the separator run's CHPX. preview records
                    // whether the picture just read lies in "Data".
                    parseEO(offset(separator), fieldBegin, m_vPictures.back()->pictureInData());
                }
            }
            fieldBegin = 0;
            break;
        }
        default:
            drawn = false;
            break;
        }
        // Carried to the next run and, through state, to the next page.
        state.prevRgfc = last;
    }
    // This runs after classification so that runs already read as pictures are excluded.
    parseDataRuns();
}

void FKPCHPX::parseDataRuns()
{
    for (int i = 0; i < m_crun; ++i) {
        const int chpx = offset(i);
        if (m_vParsed[static_cast<size_t>(i)] || chpx == 0 || !CharSPRMs(m_pMain, chpx).isData())
            continue;
        std::unique_ptr<CharacterPropertyExceptions> run(
            new CharacterPropertyExceptions(m_pMain, m_pData, chpx, false, m_pAddresses));
        m_vDataRuns.push_back(run.get());
        run.release();
    }
}

void FKPCHPX::parsePicture(int run, bool drawn)
{
    if (run >= 0 && run < m_crun)
        m_vParsed[static_cast<size_t>(run)] = true;
    std::unique_ptr<CharacterPropertyExceptions> picture(
        new CharacterPropertyExceptions(m_pMain, m_pData, offset(run), drawn, m_pAddresses));
    m_vPictures.push_back(picture.get());
    picture.release();
}

void FKPCHPX::parseEO(int chpx, int fieldBegin, bool preview)
{
    std::unique_ptr<CharacterPropertyExceptions> object(new CharacterPropertyExceptions(m_pMain, chpx));
    // The package test is skipped for icons, so no object is marked as both.
    const bool icon = EmbeddedIcon(object->eostreamID());
    const bool package = !icon && EmbeddedPackage(fieldBegin);
    m_vObjects.push_back(EOStreams{object.get(), fieldBegin, icon, package, preview});
    object.release();
}

bool FKPCHPX::EmbeddedIcon(int objectNumber)
{
    if (m_pStorage == nullptr)
        return false;
    char name[16];
    // For example, object 42 is looked up as "_42"; 16 characters fit any int.
    std::snprintf(name, sizeof name, "_%d", objectNumber);
    return m_pStorage->isEOIcon(makesvstring(name));
}

bool FKPCHPX::EmbeddedPackage(int fieldBegin)
{
    // Skips the field-begin character, then takes the low byte of each following character,
    // stepping by that position's width, so 8-bit and 16-bit field codes compare alike.
    int64_t pos = static_cast<int64_t>(fieldBegin) + (m_pieceTable.IsUnicode(fieldBegin) ? 2 : 1);
    char text[embedPackageLength];
    for (unsigned k = 0; k < embedPackageLength; ++k) {
        const bool wide = pos <= INT32_MAX && m_pieceTable.IsUnicode(static_cast<int>(pos));
        text[k] = static_cast<char>(byteAt(pos));
        pos += wide ? 2 : 1;
    }
    return std::memcmp(text, embedPackage, embedPackageLength) == 0;
}

bool FKPCHPX::IsIconOrPackage(int fc) const
{
    for (const EOStreams& object : m_vObjects)
        if (object.fc == fc)
            return object.icon || object.package;
    return false;
}

bool FKPCHPX::ObjectKept(int fc) const
{
    for (const EOStreams& object : m_vObjects)
        if (object.fc == fc)
            return object.icon || object.package || !object.preview;
    return false;
}

void FKPCHPX::blipInfo(unsigned& total) const
{
    for (CharacterPropertyExceptions* picture : m_vPictures)
        if (!picture->drawnObject())
            total += picture->pBlip()->size();
}

bool FKPCHPX::optimize(double dpiX, double dpiY, MSOPOINT reference, Settings* settings, Progress* progress)
{
    for (CharacterPropertyExceptions* picture : m_vPictures) {
        if (picture->drawnObject())
            continue;
        // Progress is given the size before optimizing. A true return from update stops the
        // remaining pictures.
        const unsigned old = picture->pBlip()->size();
        picture->pBlip()->optimize(picture->pfbse(), dpiX, dpiY, reference, settings, false);
        if (progress->update(old, false))
            return false;
    }
    return true;
}

void FKPCHPX::setAnchor(const std::vector<FileBlipStoreEntry*>& entries)
{
    for (CharacterPropertyExceptions* picture : m_vPictures)
        picture->setAnchor(entries);
}

bool FKPCHPX::carriable() const
{
    for (const CharacterPropertyExceptions* picture : m_vPictures)
        if (!picture->carried())
            return false;
    for (const CharacterPropertyExceptions* run : m_vDataRuns)
        if (!run->carried())
            return false;
    return true;
}

void FKPCHPX::write(const StreamPair& data)
{
    for (CharacterPropertyExceptions* picture : m_vPictures)
        picture->write(data);
    for (CharacterPropertyExceptions* run : m_vDataRuns)
        run->write(data);
}

void FKPCHPX::eostreamID(std::vector<int>& ids, const PlcfFld& fields) const
{
    for (const EOStreams& object : m_vObjects)
        if (fields.Flattened(object.fc))
            object.object->eostreamID(ids);
}

} // namespace svtrengine
