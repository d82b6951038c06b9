/*
 * Rebuilds a DocumentSummaryInformation property-set stream so that its user-defined section
 * carries new named values, and writes the result to the output storage. WriteMultiple reads the
 * whole input stream into memory. A Rewriter then checks the values and parses and validates the
 * section list and the user-defined section. It copies every other section byte for byte and
 * writes the user-defined section last, either modified from the input's or newly created,
 * possibly shifted forward behind zero bytes. When a check or parse fails, or the stream exceeds
 * 64 MiB, the input stream is copied unchanged. On success, the first new value's offset and the
 * section's code page are stored back on the IPropertyStorage.
 */
#include "storage/PropertySetRewrite.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <set>

using svtrengine::releaseStream;

namespace {

typedef std::vector<unsigned char> Bytes;

// Streams larger than this are never rewritten (the property set of a document is a few
// kilobytes); they are copied unchanged in pieces.
const std::uint64_t kMaxRewrittenStream = 64u << 20;
// Step size used when copying a kept section into the output buffer.
const std::size_t kCopyPiece = 1024;
// Under this code page, dictionary names are UTF-16 and their lengths count 16-bit units; under
// any other code page, names are 8-bit and their lengths count bytes.
const WORD kUnicodeCodePage = 1200;
const ULONG kLocaleEnglishUS = 1033;
// Names in a created section get identifiers 3, 4 and onward, in m_effective order.
const PROPID kFirstCreatedId = 3;

// Little-endian read; the caller must already have checked that at + 4 does not pass the end.
std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads 16 bytes: three little-endian fields, then the last 8 bytes as stored.
GUID getGUID(const Bytes& b, std::size_t at)
{
    GUID g;
    g.Data1 = get32(b, at);
    g.Data2 = static_cast<std::uint16_t>(b[at + 4] | (b[at + 5] << 8));
    g.Data3 = static_cast<std::uint16_t>(b[at + 6] | (b[at + 7] << 8));
    std::memcpy(g.Data4, &b[at + 8], 8);
    return g;
}

// A growing output buffer with positioned writes, so tables can be filled in after the data
// they describe.
class Output {
public:
    // Writes land in the caller's vector; set32, set16 and setGUID only overwrite bytes already
    // reserved, usually by putZeros.
    explicit Output(Bytes& bytes) : m_b(bytes) {}
    std::size_t size() const { return m_b.size(); }
    void put32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void put16(std::uint16_t v)
    {
        m_b.push_back(static_cast<unsigned char>(v));
        m_b.push_back(static_cast<unsigned char>(v >> 8));
    }
    void putBytes(const unsigned char* p, std::size_t n) { m_b.insert(m_b.end(), p, p + n); }
    void putGUID(const GUID& g)
    {
        put32(g.Data1);
        put16(g.Data2);
        put16(g.Data3);
        putBytes(g.Data4, 8);
    }
    void putZeros(std::size_t n) { m_b.insert(m_b.end(), n, 0); }
    // Inserting shifts everything after at, so any offsets recorded past that point move by n.
    void insertZeros(std::size_t at, std::size_t n) { m_b.insert(m_b.begin() + at, n, 0); }
    std::uint32_t get32(std::size_t at) const { return ::get32(m_b, at); }
    void set32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    void set16(std::size_t at, std::uint16_t v)
    {
        m_b[at] = static_cast<unsigned char>(v);
        m_b[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void setGUID(std::size_t at, const GUID& g)
    {
        set32(at, g.Data1);
        set16(at + 4, g.Data2);
        set16(at + 6, g.Data3);
        std::copy(g.Data4, g.Data4 + 8, m_b.begin() + at + 8);
    }

private:
    Bytes& m_b;
};

// One name of a dictionary property; raw and length only mean something for stored entries,
// because new entries are encoded from name when written.
struct DictionaryEntry {
    std::string name;  // UTF-8 (8-bit sections: the bytes as stored)
    bool stored = false;  // read from the input: written back exactly as it was
    Bytes raw;            // as stored, without padding
    std::uint32_t length = 0;
};
typedef std::map<PROPID, DictionaryEntry> Dictionary;

// offset counts from the stream start; size is read from the section's own first word.
struct Section {
    GUID fmtid;
    std::uint32_t offset;
    std::uint32_t size;
};

// The user-defined section of the input, read and checked in full.
struct UserSection {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::map<PROPID, std::uint32_t> table;  // identifier -> offset from the section start
    // Stays zero when the section has no code-page property.
    WORD codePage = 0;
    Dictionary dictionary;
};

// Built anew for each rewrite over the caller's buffers. checkValues and readSections validate
// everything before any output is produced; then the section list, the copied sections and the
// user-defined section are written into one buffer.
class Rewriter {
public:
    Rewriter(const Bytes& input, ULONG count, const PROPSPEC* specs, const PROPVARIANT* values)
        : m_in(input), m_count(count), m_specs(specs), m_values(values)
    {
    }

    bool RewriteDocSummaryStream(Bytes& out);
    ULONG valueOffset() const { return m_valueOffset; }
    WORD codePage() const { return m_codePage; }

private:
    bool readSections();
    bool readUserSection(const Section& section);
    bool checkValues();
    void CopyDocSummarySection(Output& out, std::size_t& listPosition);
    void CopySection(Output& out, const Section& section);
    bool WriteUserDefinedSection(Output& out, std::size_t& listPosition);
    std::size_t PlaceUserSection(Output& out, std::size_t sectionStart);
    bool CreateUserPropertiesSection(Output& out);
    bool ModifyUserPropertiesSection(Output& out);
    void ExcludePropertiesForWrite(Dictionary& dictionary, std::vector<PROPID>& replaced,
                                   std::map<ULONG, PROPID>& specIds) const;
    std::uint32_t WriteDictionaryProperty(const Dictionary& dictionary, Output& out, bool unicode) const;
    std::uint32_t WriteVariant(Output& out, const PROPVARIANT& value) const;
    static std::uint32_t WritePadding(Output& out, std::size_t length, std::size_t alignment);
    static void WritePropertySetHeader(Output& out, std::size_t sectionStart, std::uint32_t sectionSize,
                                       const std::vector<std::pair<PROPID, std::uint32_t>>& table);
    std::string specName(ULONG i) const;

    // Neither the input bytes nor the spec and value arrays are owned, so they must outlive the
    // Rewriter.
    const Bytes& m_in;
    ULONG m_count;
    const PROPSPEC* m_specs;
    const PROPVARIANT* m_values;
    std::vector<Section> m_sections;
    bool m_hasUserSection = false;
    UserSection m_user;
    // Absolute output offset of the first new value's type word, adjusted when the section is
    // moved.
    ULONG m_valueOffset = 0;
    WORD m_codePage = 0;
    // The specs written, one per name, in the order of each name's first spec; each holds the
    // index of the name's last spec, whose value wins.
    std::vector<ULONG> m_effective;
};

std::string Rewriter::specName(ULONG i) const
{
    // A null name converts as an empty string.
    return toUTF8(m_specs[i].lpwstr ? svstring(m_specs[i].lpwstr) : svstring());
}

bool Rewriter::readSections()
{
    // The first 28 bytes are the 24 header bytes, copied unchanged, followed by the section count;
    // each list entry is a 16-byte format identifier and a 4-byte offset.
    if (m_in.size() < 28)
        return false;
    std::uint32_t count = get32(m_in, 24);
    // Dividing instead of multiplying keeps a huge count from overflowing. Example: a 68-byte
    // stream allows at most (68 - 28) / 20 = 2 sections.
    if (count > (m_in.size() - 28) / 20)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = 28 + 20 * static_cast<std::size_t>(i);
        Section s{getGUID(m_in, entry), get32(m_in, entry + 16), 0};
        // A section must start after the header and leave room for its size and property count,
        // and its size must fit in what follows.
        if (s.offset < 28 || s.offset > m_in.size() - 8)
            return false;
        s.size = get32(m_in, s.offset);
        if (s.size < 8 || s.size > m_in.size() - s.offset)
            return false;
        if (IsEqualGUID(s.fmtid, FMTID_UserDefinedProperties)) {
            // Two user-defined sections leave no single one to rewrite.
            if (m_hasUserSection || !readUserSection(s))
                return false;
            m_hasUserSection = true;
        }
        m_sections.push_back(s);
    }
    return true;
}

bool Rewriter::readUserSection(const Section& section)
{
    const std::size_t S = section.offset;
    const std::uint32_t Z = section.size;
    // Offsets in the property table are relative to the section start.
    std::uint32_t count = get32(m_in, S + 4);
    // Table entries are 8 bytes each and follow the 8-byte size and count, so the section size
    // bounds the count.
    if (count > (Z - 8) / 8)
        return false;
    std::uint32_t tableEnd = 8 + 8 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        PROPID id = get32(m_in, S + 8 + 8 * i);
        std::uint32_t offset = get32(m_in, S + 12 + 8 * i);
        // Every value must start past the table and leave room for its 4-byte type word; a
        // repeated identifier rejects the section.
        if (offset < tableEnd || offset > Z - 4 || !m_user.table.emplace(id, offset).second)
            return false;
    }
    m_user.offset = section.offset;
    m_user.size = Z;

    auto codePage = m_user.table.find(PID_CODEPAGE);
    if (codePage != m_user.table.end()) {
        // The code page is the 16-bit value after the type word, so its property needs 8 bytes
        // inside the section.
        if (codePage->second > Z - 8)
            return false;
        m_user.codePage = static_cast<WORD>(get32(m_in, S + codePage->second + 4));
    }

    auto dictionary = m_user.table.find(PID_DICTIONARY);
    if (dictionary == m_user.table.end())
        return true;
    bool unicode = m_user.codePage == kUnicodeCodePage;
    std::size_t at = dictionary->second;  // from the section start
    std::uint32_t entries = get32(m_in, S + at);
    at += 4;
    // Each entry needs at least 8 bytes, for its identifier and length, which bounds the entry
    // count before any entry is read.
    if (entries > (Z - at) / 8)
        return false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (Z - at < 8)
            return false;
        PROPID id = get32(m_in, S + at);
        DictionaryEntry entry;
        entry.stored = true;
        entry.length = get32(m_in, S + at + 4);
        at += 8;
        // A Unicode length of 3 means 6 name bytes, advanced past as 8 with padding; 8-bit names
        // are not padded, and their text ends at the first zero byte.
        std::uint64_t nameBytes = unicode ? 2 * static_cast<std::uint64_t>(entry.length) : entry.length;
        if (nameBytes > Z - at)
            return false;
        entry.raw.assign(m_in.begin() + S + at, m_in.begin() + S + at + nameBytes);
        if (unicode) {
            std::vector<char> utf16(entry.raw.begin(), entry.raw.end());
            utf16.push_back(0);
            utf16.push_back(0);
            entry.name = toUTF8(fromUTF16(utf16));
            std::size_t padded = (nameBytes + 3) / 4 * 4;
            // The padding is clamped to what the section still holds, so an unpadded last name
            // cannot move at past the end.
            at += std::min<std::size_t>(padded, Z - at);
        } else {
            std::size_t zero = std::find(entry.raw.begin(), entry.raw.end(), 0) - entry.raw.begin();
            entry.name.assign(entry.raw.begin(), entry.raw.begin() + zero);
            at += nameBytes;
        }
        // When an identifier repeats in the dictionary, its last entry is kept.
        m_user.dictionary[id] = entry;
    }
    return true;
}

bool Rewriter::checkValues()
{
    for (ULONG i = 0; i < m_count; ++i) {
        // Every spec must be a non-null name, and only 16- and 32-bit integers, strings and blobs
        // are accepted; anything else makes the stream be copied unchanged.
        if (m_specs[i].ulKind != PRSPEC_LPWSTR || !m_specs[i].lpwstr)
            return false;
        const PROPVARIANT& v = m_values[i];
        switch (v.vt) {
        case VT_I2:
        case VT_I4:
        case VT_UI4:
            break;
        case VT_LPSTR:
            if (!v.pszVal)
                return false;
            break;
        case VT_BLOB:
            if (v.blob.cbSize > 0 && !v.blob.pBlobData)
                return false;
            break;
        default:
            return false;
        }
    }
    std::map<std::string, std::size_t> position;
    for (ULONG i = 0; i < m_count; ++i) {
        // Collapses repeated names: the first occurrence fixes the slot and the last supplies the
        // value. Example: names A, B, A give m_effective {2, 1}.
        auto known = position.emplace(specName(i), m_effective.size());
        if (known.second)
            m_effective.push_back(i);
        else
            m_effective[known.first->second] = i;
    }
    return true;
}

bool Rewriter::RewriteDocSummaryStream(Bytes& bytes)
{
    // Both checks run before anything is written, so a false return leaves no partial section
    // behind.
    if (!checkValues() || !readSections())
        return false;
    Output out(bytes);
    out.putBytes(m_in.data(), 24);
    // Without an input user-defined section, one more list entry is reserved for the created one.
    std::uint32_t sectionCount = static_cast<std::uint32_t>(m_sections.size()) + (m_hasUserSection ? 0 : 1);
    out.put32(sectionCount);
    std::size_t listPosition = out.size();
    // The list is zeroed now and filled in as each section is placed.
    out.putZeros(20 * static_cast<std::size_t>(sectionCount));
    CopyDocSummarySection(out, listPosition);
    if (!WriteUserDefinedSection(out, listPosition))
        return false;
    WritePadding(out, out.size(), 4);
    return out.size() <= 0xFFFFFFFFu;
}

void Rewriter::CopyDocSummarySection(Output& out, std::size_t& listPosition)
{
    for (const Section& s : m_sections) {
        // The input's user-defined section is left to WriteUserDefinedSection, which always writes
        // it last.
        if (IsEqualGUID(s.fmtid, FMTID_UserDefinedProperties))
            continue;
        // Each copied section starts on a 4-byte boundary and its list entry records its new
        // offset, so the input order is kept but offsets may change.
        WritePadding(out, out.size(), 4);
        out.setGUID(listPosition, s.fmtid);
        out.set32(listPosition + 16, static_cast<std::uint32_t>(out.size()));
        listPosition += 20;
        CopySection(out, s);
    }
}

// The size was checked against the stream when the section list was read.
void Rewriter::CopySection(Output& out, const Section& section)
{
    for (std::size_t done = 0; done < section.size; done += kCopyPiece) {
        std::size_t piece = std::min<std::size_t>(kCopyPiece, section.size - done);
        out.putBytes(&m_in[section.offset + done], piece);
    }
}

bool Rewriter::WriteUserDefinedSection(Output& out, std::size_t& listPosition)
{
    WritePadding(out, out.size(), 4);
    // U is the section's natural start; the list entry gets the start that PlaceUserSection
    // settles on, which may lie further on.
    const std::size_t U = out.size();
    if (!(m_hasUserSection ? ModifyUserPropertiesSection(out) : CreateUserPropertiesSection(out)))
        return false;
    out.setGUID(listPosition, FMTID_UserDefinedProperties);
    out.set32(listPosition + 16, static_cast<std::uint32_t>(PlaceUserSection(out, U)));
    listPosition += 20;
    return true;
}

// LibreOffice's PowerPoint import cuts every value of the user-defined section to (section
// size - section offset in the stream) whenever the size is the larger (unsigned arithmetic,
// so a section that starts past its own size is never cut), and builds its hyperlink list from
// what is left of "_PID_HLINKS": links past the cut are dropped, and with a partial list the
// text of every dropped link shows as plain text. Grown by the new values, the section at its
// natural place would be cut elsewhere than the input's. Readers find sections through their
// offsets, so the section moves forward behind zero bytes until that reader sees the input's
// cut again: the same size minus offset (up to the 4-byte alignment) when the input's section
// was cut; a start past its own size when it was not, or when the input's cut cannot be had at
// or after the natural place. A created section holds nothing of the input's and stays put.
// Returns the section's start.
std::size_t Rewriter::PlaceUserSection(Output& out, std::size_t sectionStart)
{
    if (!m_hasUserSection)
        return sectionStart;
    const std::uint64_t size = out.get32(sectionStart);
    std::uint64_t start = sectionStart;
    // Example: an input section at 100 of size 300 (cut 200) and a rewritten section of size 420
    // naturally at 196 give 520 >= 496, so start = (100 + 420 - 300 + 3) / 4 * 4 = 220, and 420 -
    // 220 = 200 again. A section of size 500 naturally at 400 fails the test, so start = (500 + 4)
    // / 4 * 4 = 504, past its size.
    if (m_user.size >= m_user.offset && m_user.offset + size >= sectionStart + static_cast<std::uint64_t>(m_user.size))
        start = (m_user.offset + size - m_user.size + 3) / 4 * 4;
    else if (size >= sectionStart)
        start = (size + 4) / 4 * 4;
    // The zeros go in front of the already written section, shifting it and its first new value by
    // the same amount.
    out.insertZeros(sectionStart, static_cast<std::size_t>(start - sectionStart));
    m_valueOffset += static_cast<ULONG>(start - sectionStart);
    return static_cast<std::size_t>(start);
}

bool Rewriter::CreateUserPropertiesSection(Output& out)
{
    const std::size_t U = out.size();
    const std::size_t n = m_effective.size();
    Dictionary dictionary;
    for (std::size_t i = 0; i < n; ++i)
        dictionary[kFirstCreatedId + static_cast<PROPID>(i)].name = specName(m_effective[i]);
    // Reserves the 8-byte size and count plus n + 3 table entries: dictionary, code page, locale
    // and one per name. Example: two names give 8 * 6 = 48 bytes.
    const std::uint32_t T = static_cast<std::uint32_t>(8 * (n + 4));
    out.putZeros(T);
    // A created section always uses Unicode names.
    std::uint32_t D = WriteDictionaryProperty(dictionary, out, true);
    m_codePage = kUnicodeCodePage;
    // The code page takes a 4-byte type word, its 16-bit value and 2 padding bytes; the locale
    // follows as a type word and a 32-bit value, 16 bytes in all.
    out.put32(VT_I2);
    out.put16(kUnicodeCodePage);
    out.put16(0);
    out.put32(VT_UI4);
    out.put32(kLocaleEnglishUS);
    // Values follow directly, so this is where the first new type word lands.
    m_valueOffset = static_cast<ULONG>(out.size());

    std::vector<std::pair<PROPID, std::uint32_t>> table = {{PID_DICTIONARY, T}, {PID_CODEPAGE, T + D},
                                                            {PID_LOCALE, T + D + 8}};
    std::uint32_t next = T + D + 16;
    for (std::size_t i = 0; i < n; ++i) {
        table.emplace_back(kFirstCreatedId + static_cast<PROPID>(i), next);
        next += WriteVariant(out, m_values[m_effective[i]]);
    }
    // Fills the header and table reserved at U, now that every offset and the total size are
    // known.
    WritePropertySetHeader(out, U, next, table);
    return true;
}

bool Rewriter::ModifyUserPropertiesSection(Output& out)
{
    const std::size_t U = out.size();
    const std::size_t S = m_user.offset;
    m_codePage = m_user.codePage;
    // Works on a copy so that the parsed input dictionary stays intact.
    Dictionary dictionary = m_user.dictionary;
    std::vector<PROPID> replaced;
    std::map<ULONG, PROPID> specIds;
    ExcludePropertiesForWrite(dictionary, replaced, specIds);
    // Only replaced identifiers that actually have a value in the input table are dropped from it.
    std::set<PROPID> removed;
    for (PROPID id : replaced)
        if (m_user.table.count(id))
            removed.insert(id);

    // New names take identifiers from the number of entries on, past every identifier in use.
    // 0 and 1 (dictionary and code page) are never given, even to a section that lacks them.
    std::set<PROPID> taken;
    for (const auto& e : specIds)
        taken.insert(e.second);
    // Example: an input table with identifiers 0, 1, 2 and 5 starts the counter at 4; the first
    // new name gets 4, and the second skips 5 and gets 6.
    PROPID counter = std::max<PROPID>(2, static_cast<PROPID>(m_user.table.size()));
    for (std::size_t i = 0; i < m_effective.size(); ++i) {
        if (specIds.count(static_cast<ULONG>(i)))
            continue;
        while (m_user.table.count(counter) || dictionary.count(counter) || taken.count(counter))
            ++counter;
        specIds[static_cast<ULONG>(i)] = counter;
        taken.insert(counter);
        ++counter;
    }
    // Every written name gets a fresh, unstored entry, including names that replaced an input
    // entry, so all of them are encoded anew.
    for (const auto& e : specIds) {
        DictionaryEntry entry;
        entry.name = specName(m_effective[e.first]);
        dictionary[e.second] = entry;
    }

    // Kept: every input entry but the dictionary and the replaced ones, with its bytes up to
    // the next value's offset (or the section's end).
    std::vector<PROPID> kept;
    for (const auto& e : m_user.table)
        if (e.first != PID_DICTIONARY && !removed.count(e.first))
            kept.push_back(e.first);
    // One table entry for the dictionary, one per kept value and one per written name.
    const std::size_t M = 1 + kept.size() + m_effective.size();
    out.putZeros(8 + 8 * M);
    std::vector<std::pair<PROPID, std::uint32_t>> table;
    std::uint32_t next = static_cast<std::uint32_t>(8 + 8 * M);
    table.emplace_back(PID_DICTIONARY, next);
    next += WriteDictionaryProperty(dictionary, out, m_codePage == kUnicodeCodePage);
    for (PROPID id : kept) {
        // A kept value runs to the next higher offset in the table or to the section end, so its
        // padding comes along. Example: values at 48 and 64 in a 96-byte section span 16 and 32
        // bytes.
        std::uint32_t from = m_user.table[id];
        std::uint32_t to = m_user.size;
        for (const auto& e : m_user.table)
            if (e.second > from)
                to = std::min(to, e.second);
        table.emplace_back(id, next);
        out.putBytes(&m_in[S + from], to - from);
        next += to - from;
    }
    // Kept values come first, in identifier order; the new values follow from here.
    m_valueOffset = static_cast<ULONG>(out.size());
    for (std::size_t i = 0; i < m_effective.size(); ++i) {
        table.emplace_back(specIds[static_cast<ULONG>(i)], next);
        next += WriteVariant(out, m_values[m_effective[i]]);
    }
    WritePropertySetHeader(out, U, next, table);
    return true;
}

// Matches the names to write against the dictionary, exactly (case matters). Where several
// entries carry the name, the highest identifier is replaced.
void Rewriter::ExcludePropertiesForWrite(Dictionary& dictionary, std::vector<PROPID>& replaced,
                                         std::map<ULONG, PROPID>& specIds) const
{
    for (std::size_t i = 0; i < m_effective.size(); ++i) {
        std::string name = specName(m_effective[i]);
        // Searching from the highest identifier down reuses the highest match; lower entries with
        // the same name stay in the dictionary.
        for (auto it = dictionary.rbegin(); it != dictionary.rend(); ++it) {
            if (it->second.name == name) {
                specIds[static_cast<ULONG>(i)] = it->first;
                replaced.push_back(it->first);
                // std::next(it).base() is the forward iterator for the entry that it points at.
                dictionary.erase(std::next(it).base());
                break;
            }
        }
    }
}

std::uint32_t Rewriter::WriteDictionaryProperty(const Dictionary& dictionary, Output& out, bool unicode) const
{
    const std::size_t start = out.size();
    // Layout: the entry count, then each entry's identifier, length and name bytes; each Unicode
    // name is padded to 4, and the whole property is padded to 4 at the end.
    out.put32(static_cast<std::uint32_t>(dictionary.size()));
    for (const auto& e : dictionary) {
        out.put32(e.first);
        const DictionaryEntry& entry = e.second;
        Bytes name = entry.raw;
        std::uint32_t length = entry.length;
        // Stored entries are written back from raw with their original length; only new names are
        // encoded.
        if (!entry.stored) {
            if (unicode) {
                std::vector<char> utf16 = toUTF16(toUTF32(entry.name));
                std::size_t units = 0;
                // Counts UTF-16 units up to the first zero unit, then appends one terminator.
                // Example: Ab gives 4 bytes plus 2 for the terminator, length 3, padded to 8.
                while (2 * units + 1 < utf16.size() && (utf16[2 * units] || utf16[2 * units + 1]))
                    ++units;
                name.assign(utf16.begin(), utf16.begin() + 2 * units);
                name.push_back(0);
                name.push_back(0);
                length = static_cast<std::uint32_t>(units + 1);
            } else {
                // An 8-bit name is its UTF-8 bytes plus a zero byte, whatever the section's code
                // page; its length counts bytes, including that zero.
                name.assign(entry.name.begin(), entry.name.end());
                name.push_back(0);
                length = static_cast<std::uint32_t>(name.size());
            }
        }
        out.put32(length);
        out.putBytes(name.data(), name.size());
        if (unicode)
            WritePadding(out, name.size(), 4);
    }
    WritePadding(out, out.size() - start, 4);
    return static_cast<std::uint32_t>(out.size() - start);
}

std::uint32_t Rewriter::WriteVariant(Output& out, const PROPVARIANT& value) const
{
    const std::size_t start = out.size();
    // Every value starts with a 32-bit type word, even VT_I2, whose 16-bit value then gets 2
    // padding bytes.
    out.put32(value.vt);
    switch (value.vt) {
    case VT_I2:
        out.put16(static_cast<std::uint16_t>(value.iVal));
        break;
    case VT_I4:
        out.put32(static_cast<std::uint32_t>(value.lVal));
        break;
    case VT_UI4:
        out.put32(value.ulVal);
        break;
    case VT_LPSTR: {
        std::size_t length = std::strlen(value.pszVal);
        // The count includes the terminating zero. Example: abc takes 4 + 4 + 4 = 12 bytes; abcd
        // takes 13, padded to 16.
        out.put32(static_cast<std::uint32_t>(length + 1));
        out.putBytes(reinterpret_cast<const unsigned char*>(value.pszVal), length);
        out.putZeros(1);
        break;
    }
    case VT_BLOB:
        // A blob is its byte count followed by its bytes; an empty blob writes only the count.
        out.put32(value.blob.cbSize);
        if (value.blob.cbSize)
            out.putBytes(value.blob.pBlobData, value.blob.cbSize);
        break;
    }
    WritePadding(out, out.size() - start, 4);
    return static_cast<std::uint32_t>(out.size() - start);
}

std::uint32_t Rewriter::WritePadding(Output& out, std::size_t length, std::size_t alignment)
{
    // Example: length 13 with alignment 4 gives 3 zero bytes; a multiple of 4 gives none.
    std::size_t padding = length % alignment ? alignment - length % alignment : 0;
    out.putZeros(padding);
    return static_cast<std::uint32_t>(padding);
}

void Rewriter::WritePropertySetHeader(Output& out, std::size_t sectionStart, std::uint32_t sectionSize,
                                      const std::vector<std::pair<PROPID, std::uint32_t>>& table)
{
    // Overwrites bytes the caller reserved at sectionStart, so the reservation must equal 8 + 8 *
    // table.size().
    out.set32(sectionStart, sectionSize);
    out.set32(sectionStart + 4, static_cast<std::uint32_t>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        out.set32(sectionStart + 8 + 8 * i, table[i].first);
        out.set32(sectionStart + 12 + 8 * i, table[i].second);
    }
}

} // namespace

PropertySetRewrite::PropertySetRewrite(IPropertyStorage& storage) : m_storage(storage) {}

const char* PropertySetRewrite::OutcomeText(Outcome outcome)
{
    switch (outcome) {
    case Rewritten: return "rewritten";
    case NoInputStream: return "no input stream";
    case NoOutputStorage: return "no output storage";
    case CopiedUnchanged: return "copied unchanged";
    case WriteFailed: return "write failed";
    }
    // Reached only for a value outside the enumeration.
    return "unknown";
}

PropertySetRewrite::Outcome PropertySetRewrite::RewriteDocSummaryStream(const std::vector<unsigned char>& input,
                                                                        ULONG count, const PROPSPEC* specs,
                                                                        const PROPVARIANT* values,
                                                                        std::vector<unsigned char>& output,
                                                                        ULONG& valueOffset, WORD& codePage)
{
    // output and valueOffset are reset first, so any outcome other than a rewrite leaves them
    // empty and 0; codePage is set only on success.
    output.clear();
    valueOffset = 0;
    // Null arrays are accepted only with a count of 0, and with count 0 the section is still
    // rebuilt.
    if (input.size() > kMaxRewrittenStream || (count > 0 && (!specs || !values)))
        return CopiedUnchanged;
    Rewriter rewriter(input, count, specs, values);
    if (!rewriter.RewriteDocSummaryStream(output)) {
        // Whatever output was built before the failure is discarded.
        output.clear();
        return CopiedUnchanged;
    }
    valueOffset = rewriter.valueOffset();
    codePage = rewriter.codePage();
    return Rewritten;
}

namespace {

// Every piece read is clamped to what the stream holds; a failed read or write ends the copy.
bool copyUnchanged(IStream* input, IStream* output, std::uint64_t size)
{
    // Rewinds first, since WriteMultiple may already have read the input once.
    if (input->Seek(0, STREAM_SEEK_SET, nullptr) != 0)
        return false;
    Bytes piece(64 * 1024);
    for (std::uint64_t done = 0; done < size;) {
        ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(piece.size(), size - done));
        ULONG got = 0, written = 0;
        // A read or write shorter than the piece ends the copy as a failure.
        if (input->Read(piece.data(), n, &got) != 0 || got != n || output->Write(piece.data(), n, &written) != 0 ||
            written != n)
            return false;
        done += n;
    }
    return true;
}

} // namespace

PropertySetRewrite::Outcome PropertySetRewrite::WriteMultiple(ULONG count, const PROPSPEC* specs,
                                                              const PROPVARIANT* values)
{
    // Cleared first, so that only a rewrite that also reached the output leaves a nonzero offset.
    m_storage.m_valueOffset = 0;
    if (!m_storage.m_output)
        return NoOutputStorage;
    IStream* input = nullptr;
    // Without an input stream, nothing is written to the output.
    if (!m_storage.m_input ||
        m_storage.m_input->OpenStream(DOC_SUMMARY_STREAM_NAME, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &input) != 0 ||
        !input)
        return NoInputStream;

    const std::uint64_t size = svtrengine::streamSize(input);
    Bytes in, out;
    ULONG valueOffset = 0;
    // Starts from the storage's code page, so an outcome other than a rewrite keeps it.
    WORD codePage = m_storage.m_codePage;
    Outcome outcome = CopiedUnchanged;
    if (size <= kMaxRewrittenStream) {
        in.resize(static_cast<std::size_t>(size));
        ULONG got = 0;
        // A failed seek or a short read leaves the outcome at CopiedUnchanged, so the stream goes
        // through copyUnchanged instead.
        if (input->Seek(0, STREAM_SEEK_SET, nullptr) == 0 &&
            (size == 0 || (input->Read(in.data(), static_cast<ULONG>(size), &got) == 0 && got == size)))
            outcome = RewriteDocSummaryStream(in, count, specs, values, out, valueOffset, codePage);
    }

    IStream* output = nullptr;
    // STGM_CREATE replaces any stream of that name already in the output.
    if (m_storage.m_output->CreateStream(DOC_SUMMARY_STREAM_NAME, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                         &output) != 0 ||
        !output) {
        releaseStream(input);
        g_log(nullptr, G_LOG_LEVEL_WARNING, "DocumentSummaryInformation: the output stream cannot be created");
        return WriteFailed;
    }
    bool written;
    if (outcome == Rewritten) {
        ULONG n = 0;
        written = output->Write(out.data(), static_cast<ULONG>(out.size()), &n) == 0 && n == out.size();
    } else {
        g_log(nullptr, G_LOG_LEVEL_WARNING,
              "DocumentSummaryInformation: inconsistent property set or value; stream copied unchanged");
        written = copyUnchanged(input, output, size);
    }
    // A nonzero Close result counts as success, as in OLEStream::close; a failed close fails the
    // whole write even when the data went out.
    written = output->Close() != 0 && written;
    releaseStream(output);
    releaseStream(input);
    if (!written) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "DocumentSummaryInformation: writing the output stream failed");
        return WriteFailed;
    }
    // The storage learns the new offset and code page only when the rewritten bytes were written
    // in full.
    if (outcome == Rewritten) {
        m_storage.m_valueOffset = valueOffset;
        m_storage.m_codePage = codePage;
    }
    return outcome;
}

// The property storage's own entry point. A stream that cannot be written is a failure; an
// input without the stream, and an inconsistent input copied unchanged, are not (the values
// were not written then, which m_valueOffset 0 tells).
int IPropertyStorage::WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values, PROPID)
{
    // Each call builds a fresh PropertySetRewrite, so nothing carries over between calls except
    // the storage's m_valueOffset and m_codePage.
    return PropertySetRewrite(*this).WriteMultiple(count, specs, values) == PropertySetRewrite::WriteFailed ? 1 : 0;
}
