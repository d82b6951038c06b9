// The field tables of a Word 97-2003 document and the flattening of its embedded objects: an
// EMBED field (begin character, instruction, separator, a picture character, end) becomes a
// field that shows its result only, its instruction overwritten in place by " SKIPIF 1 < 0"
// padded with spaces to the same length and its type byte 58 (EMBED) set to 43 (SKIPIF), so
// that nothing else in the streams moves. Objects shown as icons, packages and objects whose
// result picture is not in "Data" (their picture may exist only in their own storage) stay
// objects.
#pragma once

#include "doc/PieceTable.h"
#include "foundation/svstring.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class FKPCHPX;
class MainStream;
class TableStream;

class PlcfFld {
public:
    // One field table: its fc/lcb words of the FIB and the byte distance that, added to the
    // FC the piece table gives for a CP counted from the start of its subdocument, yields the
    // FC of that character.
    struct PLCFFLD {
        int fc;
        int lcb;
        int base;
    };
    // One field-begin character of a field table.
    struct FIELDINFO {
        uint8_t flt;         // field type
        int32_t base;        // its table's base
        int32_t cp;          // CP of the begin character, subdocument-relative
        int32_t cpNext;      // CP of the next field character of the table
        uint32_t fltPosition; // table-stream offset of the flt byte
        bool flattened;
        uint32_t fcPlc;      // table-stream offset of its field table
    };
    static const uint8_t fltEmbed = 58;
    static const uint8_t fltSkipIf = 43;
    static const wchar_t* const SKIPIF;

    // Reads the seven field tables (main text, headers, footnotes, comments, endnotes, text
    // boxes, header text boxes). A table the stream does not hold throws the stream's
    // IOException; an empty piece table, std::out_of_range.
    PlcfFld(MainStream* main, TableStream* table, const PieceTable& pieces);

    const std::vector<FIELDINFO>& fields() const { return m_vFields; }
    const std::vector<PLCFFLD>& rows() const { return m_vRows; }

    // The input "WordDocument" holds a field-begin character at the field's FC.
    bool EOFound(const FIELDINFO& field) const;
    // An EMBED field beginning at fc was flattened.
    bool Flattened(int fc) const;
    // Some page keeps the object of the field beginning at fc (FKPCHPX::ObjectKept).
    bool ObjectKept(std::vector<FKPCHPX*>& pages, int fc) const;
    // Flattens every EMBED field whose object no page keeps (an icon, a package, or one whose
    // result picture is no picture block of "Data") and whose instruction has at least 13
    // characters, all lying in "WordDocument", writing into the
    // output "WordDocument" and the output table stream. dggDelta is how much the drawing
    // group of the output table stream grew: a field table behind it moved by that much.
    // False, with nothing written, when there is an EMBED field and the subdocuments'
    // character counts do not fit the main stream, or when any EMBED field's begin character
    // is not where its table puts it.
    bool FlattenEO(std::vector<FKPCHPX*>& pages, int dggDelta);

private:
    void CreateFLP();
    void CreateFI(const PLCFFLD& row);
    int64_t fieldFC(const FIELDINFO& field) const;
    int64_t fcAt(const FIELDINFO& field, int32_t cp) const;

    MainStream* m_pMain;
    TableStream* m_pTable;
    PieceTable m_pieceTable;
    std::vector<PLCFFLD> m_vRows;
    std::vector<FIELDINFO> m_vFields;
    bool m_bCountsFit; // the subdocuments' starts lie within the main stream
};

} // namespace svtrengine
