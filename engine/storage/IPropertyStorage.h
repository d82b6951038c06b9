// Property sets of the "DocumentSummaryInformation" stream (name prefixed by U+0005), under the
// Windows property-storage interface names. Plain classes; results 0 (success) or 1 (failure).
//
// The stream as read and written (little-endian): a 24-byte header, the number of sections at
// 24, then per section its format identifier and offset; a section is its size, its number of
// properties, a table of (identifier, offset from the section start) and the values. Every
// count and length read from a stream is checked against what is left of its section before
// anything is read or allocated; a value that does not fit is left as the caller set it.
#pragma once

#include "foundation/Compatibility.h"
#include "storage/IStorage.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

static const FMTID FMTID_DocSummaryInformation = {0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
static const FMTID FMTID_UserDefinedProperties = {0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

// The stream's name: U+0005 followed by "DocumentSummaryInformation".
extern const wchar_t* const DOC_SUMMARY_STREAM_NAME;

typedef ULONG PROPID;
enum { PRSPEC_LPWSTR = 0, PRSPEC_PROPID = 1 };

typedef struct tagPROPSPEC {
    ULONG ulKind;  // PRSPEC_LPWSTR (by name) or PRSPEC_PROPID (by identifier)
    union {
        PROPID propid;
        LPWSTR lpwstr;
    };
} PROPSPEC;

// Special property identifiers of a user-defined section.
enum : PROPID { PID_DICTIONARY = 0, PID_CODEPAGE = 1, PID_LOCALE = 0x80000000u };

// Working data of the reading steps.
typedef std::vector<std::pair<GUID, ULONG>> PropertySectionList;  // format identifier, stream offset
typedef std::map<PROPID, ULONG> PropertyOffsetMap;                 // identifier -> offset from section start
typedef std::map<PROPID, std::string> PropertyDictionary;          // identifier -> UTF-8 name

class IPropertyStorage;
class PropertySetRewrite;

class IPropertySetStorage {
public:
    IPropertySetStorage(IStorage* input, IStorage* output);
    // A new IPropertyStorage on both storages for the format identifier; 0. Nothing is read yet.
    int Open(REFFMTID fmtid, DWORD mode, IPropertyStorage** storage);
    int Create(REFFMTID fmtid, const CLSID* clsid, DWORD flags, DWORD mode, IPropertyStorage** storage);
    void Release();
    // Not supported: no effect, 1.
    int Enum(void** enumerator);
    int Delete(REFFMTID fmtid);

    IStorage* inputStorage() const { return m_input; }
    IStorage* outputStorage() const { return m_output; }

private:
    IStorage* m_input;   // not owned
    IStorage* m_output;  // not owned; may be null
};

class IPropertyStorage {
public:
    IPropertyStorage(IStorage* input, IStorage* output, GUID fmtid);

    // Reads the properties that the PROPSPEC entries name into the values (one for each entry): by identifier
    // for FMTID_DocSummaryInformation, by name for FMTID_UserDefinedProperties. 1 when the
    // stream cannot be opened or the format identifier is neither; else 0, also when nothing
    // was found. Text and blob bytes are allocated with new[] and belong to the caller.
    int ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values);
    // Rewrites the stream from the input storage into the output storage with these named
    // properties in the user-defined section.
    int WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values, PROPID firstNameId);
    void Release();

    // Not supported: no effect, 1.
    int Commit(DWORD flags);
    int DeleteMultiple(ULONG count, const PROPSPEC* specs);
    int DeletePropertyNames(ULONG count, const PROPID* ids);
    int Enum(void** enumerator);
    int ReadPropertyNames(ULONG count, const PROPID* ids, LPWSTR* names);
    int Revert();
    int SetClass(REFCLSID clsid);
    int SetTimes(const FILETIME* created, const FILETIME* accessed, const FILETIME* modified);
    int Stat(void* statpropsetstg);
    int WritePropertyNames(ULONG count, const PROPID* ids, const LPWSTR* names);

    // ---- Reading steps. Each takes the open stream; offsets are from the stream start unless
    // said otherwise. A step that finds its data malformed or cut short returns false and
    // leaves its results empty (or unchanged, for a value).

    // The number of sections and the section list, from the current position (24). Entries
    // that do not fit in the stream are not read.
    bool ReadSections(IStream* stream, PropertySectionList& sections);
    // The offset of the first section with that format identifier.
    bool FindSection(const PropertySectionList& sections, REFFMTID fmtid, ULONG& sectionOffset);
    // The section's size (at least 8 and within the stream) and its number of properties (each
    // table entry within the size).
    bool ReadPropertiesMeta(IStream* stream, ULONG sectionOffset, ULONG& size, ULONG& count);
    // The property table: identifier -> offset from the section start; entries whose offset
    // lies outside the section are left out. size (when given) receives the section's size.
    bool ReadProperties(IStream* stream, ULONG sectionOffset, PropertyOffsetMap& table, ULONG* size = nullptr);
    // m_codePage from entry 1 (a VT_I2 or VT_I4 word); 0 when absent or unreadable. Restores the
    // stream position.
    void ReadCodePage(IStream* stream, ULONG sectionOffset, ULONG sectionSize, const PropertyOffsetMap& table);
    // The dictionary of entry 0 (names as UTF-8), read by m_codePage (1200: UTF-16LE names,
    // padded to 4 bytes; otherwise 8-bit names). Restores the stream position.
    bool ReadUserPropertiesDictionary(IStream* stream, ULONG sectionOffset, ULONG sectionSize,
                                      const PropertyOffsetMap& table, PropertyDictionary& dictionary);
    // The typed value at offset; nothing past limit (a stream offset, normally the section's
    // end) is read. A value of an unknown type, or one that does not fit, is left untouched.
    bool ReadVariant(IStream* stream, ULONG offset, ULONG limit, PROPVARIANT* value);
    void ReadDocSummaryInformation(IStream* stream, ULONG sectionOffset, ULONG count, const PROPSPEC* specs,
                                   PROPVARIANT* values);
    void ReadUserDefinedProperties(IStream* stream, ULONG sectionOffset, ULONG count, const PROPSPEC* specs,
                                   PROPVARIANT* values);
    // Reads entry (id, offset) into every name spec equal (byte for byte in UTF-8) to its
    // dictionary name. Restores the stream position.
    void ReadUserProperty(IStream* stream, ULONG sectionOffset, ULONG sectionSize, PROPID id, ULONG offset,
                          const PropertyDictionary& dictionary, ULONG count, const PROPSPEC* specs,
                          PROPVARIANT* values);

    REFFMTID fmtid() const { return m_fmtid; }
    IStorage* inputStorage() const { return m_input; }
    IStorage* outputStorage() const { return m_output; }

    // Stream offset at which the values written by the last WriteMultiple begin.
    ULONG m_valueOffset;
    // Code page of the user-defined section last read or written (1200 for UTF-16).
    WORD m_codePage;

private:
    friend class PropertySetRewrite;

    IStorage* m_input;   // not owned
    IStorage* m_output;  // not owned; may be null
    GUID m_fmtid;
};

namespace svtrengine {
// Little-endian helpers over an IStream, shared by the reader and the rewrite. Each reads or
// writes all of its bytes or fails (false).
bool readU16(IStream* stream, WORD& value);
bool readU32(IStream* stream, ULONG& value);
bool readGUID(IStream* stream, GUID& value);
bool writeU16(IStream* stream, WORD value);
bool writeU32(IStream* stream, ULONG value);
bool writeGUID(IStream* stream, REFGUID value);
// The stream's size (Stat), 0 when unknown.
std::uint64_t streamSize(IStream* stream);
} // namespace svtrengine
