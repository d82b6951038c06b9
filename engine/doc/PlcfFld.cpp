#include "doc/PlcfFld.h"

#include "doc/FKPCHPX.h"
#include "doc/FileInfoBlock.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "storage/StreamPair.h"

#include <climits>
#include <utility>

namespace svtrengine {

const wchar_t* const PlcfFld::SKIPIF = L" SKIPIF 1 < 0";

namespace {

const int skipIfLength = 13;

// fibRgLw words of the character counts of the subdocuments.
enum : int { ccpText = 3, ccpFtn = 4, ccpHdd = 5, ccpAtn = 7, ccpEdn = 8, ccpTxbx = 9 };

} // namespace

PlcfFld::PlcfFld(MainStream* main, TableStream* table, const PieceTable& pieces)
    : m_pMain(main), m_pTable(table), m_pieceTable(pieces), m_bCountsFit(true)
{
    CreateFLP();
    for (const PLCFFLD& row : m_vRows)
        CreateFI(row);
}

void PlcfFld::CreateFLP()
{
    // Main text, headers, footnotes, comments, endnotes, text boxes, header text boxes.
    m_vRows = {{32, 33, 0}, {34, 35, 0}, {36, 37, 0}, {38, 39, 0}, {96, 97, 0}, {114, 115, 0}, {118, 119, 0}};
    // Each subdocument starts where the counts before it end: footnotes behind the main text,
    // then headers, comments, endnotes, text boxes and header text boxes. The counts come from
    // the file and are added in 64 bits; a start the main stream cannot hold (every character
    // takes at least a byte of it) leaves the bases unknown, and nothing is flattened.
    const int counts[] = {ccpText, ccpFtn, ccpHdd, ccpAtn, ccpEdn, ccpTxbx};
    const size_t rows[] = {2, 1, 3, 4, 5, 6};
    const uint64_t mainSize = m_pMain->bytes().size();
    const int64_t fcMin = m_pMain->fcMin();
    uint64_t start = 0;
    for (size_t k = 0; k < 6; ++k) {
        start += m_pMain->LongArray(counts[k]);
        if (start > mainSize || start > INT32_MAX) {
            m_bCountsFit = false;
            return;
        }
        const int64_t base = static_cast<int64_t>(m_pieceTable.CCPtoFC(static_cast<int>(start))) - fcMin;
        if (base < INT32_MIN || base > INT32_MAX) {
            m_bCountsFit = false;
            return;
        }
        m_vRows[rows[k]].base = static_cast<int>(base);
    }
}

void PlcfFld::CreateFI(const PLCFFLD& row)
{
    const uint32_t lcb = m_pMain->fclcbIndex(row.lcb);
    if (lcb == 0)
        return;
    const uint32_t n = lcb / 6;
    const uint32_t fcPlc = m_pMain->fclcbIndex(row.fc);
    const StreamPair& table = m_pTable->bytes();
    // The n + 1 CPs and the n FLDs, checked against the stream before anything is kept.
    table.seek(fcPlc, 0);
    table.requireLeft(static_cast<uint64_t>(n) * 6 + 4, 1);
    std::vector<int32_t> cps(n + 1);
    for (int32_t& cp : cps)
        cp = static_cast<int32_t>(table.read32());
    std::vector<FIELDINFO> found;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t ch = table.readByte();
        const uint32_t fltPosition = table.tell();
        const uint8_t flt = table.readByte();
        if ((ch & 0x1F) == 0x13)
            found.push_back(FIELDINFO{flt, row.base, cps[i], cps[i + 1], fltPosition, false, fcPlc});
    }
    m_vFields.insert(m_vFields.end(), found.begin(), found.end());
}

int64_t PlcfFld::fcAt(const FIELDINFO& field, int32_t cp) const
{
    return static_cast<int64_t>(field.base) + m_pieceTable.CPtoFC(cp);
}

int64_t PlcfFld::fieldFC(const FIELDINFO& field) const
{
    return fcAt(field, field.cp);
}

bool PlcfFld::EOFound(const FIELDINFO& field) const
{
    const int64_t fc = fieldFC(field);
    const StreamPair& main = m_pMain->bytes();
    if (fc < 0 || static_cast<uint64_t>(fc) >= main.size())
        return false;
    main.seek(static_cast<unsigned int>(fc), 0);
    return main.readByte() == 0x13;
}

bool PlcfFld::Flattened(int fc) const
{
    for (const FIELDINFO& field : m_vFields)
        if (field.flt == fltEmbed && field.flattened && fieldFC(field) == fc)
            return true;
    return false;
}

bool PlcfFld::ObjectKept(std::vector<FKPCHPX*>& pages, int fc) const
{
    for (const FKPCHPX* page : pages)
        if (page->ObjectKept(fc))
            return true;
    return false;
}

bool PlcfFld::FlattenEO(std::vector<FKPCHPX*>& pages, int dggDelta)
{
    // Without the subdocuments' starts no field can be located.
    for (const FIELDINFO& field : m_vFields)
        if (field.flt == fltEmbed && (!m_bCountsFit || !EOFound(field)))
            return false;

    const uint64_t mainSize = m_pMain->bytes().size();
    const int32_t fcDggInfo = static_cast<int32_t>(m_pMain->fclcbIndex(FileInfoBlock::fcDggInfo));
    for (FIELDINFO& field : m_vFields) {
        if (field.flt != fltEmbed)
            continue;
        const int64_t fc = fieldFC(field);
        if (ObjectKept(pages, static_cast<int>(fc)))
            continue;
        const int64_t len = static_cast<int64_t>(field.cpNext) - field.cp - 1;
        if (len < skipIfLength || static_cast<uint64_t>(len) > mainSize)
            continue;
        // Every instruction character must lie in the stream: the text is only overwritten,
        // never extended.
        std::vector<std::pair<uint32_t, bool>> places;
        places.reserve(static_cast<size_t>(len));
        for (int64_t k = 0; k < len; ++k) {
            const int64_t at = fcAt(field, static_cast<int32_t>(field.cp + 1 + k));
            if (at < 0 || at > INT32_MAX)
                break;
            const bool wide = m_pieceTable.IsUnicode(static_cast<int>(at));
            if (static_cast<uint64_t>(at) + (wide ? 2 : 1) > mainSize)
                break;
            places.emplace_back(static_cast<uint32_t>(at), wide);
        }
        if (static_cast<int64_t>(places.size()) != len)
            continue;

        field.flattened = true;
        uint32_t fltPosition = field.fltPosition;
        if (static_cast<int32_t>(field.fcPlc) > fcDggInfo)
            fltPosition += static_cast<uint32_t>(dggDelta);
        const unsigned char skipIf = fltSkipIf;
        m_pTable->write(&skipIf, fltPosition, 1);
        for (size_t k = 0; k < places.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(k < static_cast<size_t>(skipIfLength) ? SKIPIF[k] : L' ');
            const unsigned char wide[2] = {c, 0};
            m_pMain->write(wide, places[k].first, places[k].second ? 2 : 1);
        }
    }
    return true;
}

} // namespace svtrengine
