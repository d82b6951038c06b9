// Rewrite of the "DocumentSummaryInformation" stream (name prefixed by U+0005) with named
// properties in its user-defined section.
//
// The output is a new file, so the stream is produced from the input file's stream: its header
// and every section other than the user-defined one are copied unchanged, and the user-defined
// section is written anew with the given properties, each replacing a property of the same
// name, or created when the input has none. New sections use code page 1200 and locale 1033
// and give the names identifiers from 3; text values are always 8-bit VT_LPSTR.
//
// The whole input stream is checked before anything is written: when a section, table or
// dictionary does not fit in the stream (or the input holds more than one user-defined
// section), the input stream is copied to the output unchanged, byte for byte and never more
// than the stream holds, and a warning is logged. The new stream is assembled in memory and
// written in one piece, so the output never holds half a rewrite.
#pragma once

#include "storage/IPropertyStorage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PropertySetRewrite {
public:
    enum Outcome {
        Rewritten,        // the stream was written with the properties
        NoInputStream,    // the input has no such stream: nothing written
        NoOutputStorage,  // the property storage has no output storage: nothing written
        CopiedUnchanged,  // the input stream is inconsistent (or a value of an unsupported type was
                          // given): the input stream was copied unchanged, without the properties
        WriteFailed       // the output stream could not be created or written
    };

    // Values of the types VT_I2, VT_I4, VT_UI4, VT_LPSTR and VT_BLOB; every spec is a name spec.
    explicit PropertySetRewrite(IPropertyStorage& storage);

    // Rewrites the input storage's stream into the output storage. Sets the storage's
    // m_valueOffset to the stream offset of the first new value's type word (0 when no values
    // were written) and m_codePage to the code page of the section written.
    Outcome WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values);

    // The rewrite itself, from the input stream's bytes to the output stream's bytes. Anything
    // but Rewritten leaves output empty and valueOffset 0.
    static Outcome RewriteDocSummaryStream(const std::vector<unsigned char>& input, ULONG count, const PROPSPEC* specs,
                                           const PROPVARIANT* values, std::vector<unsigned char>& output,
                                           ULONG& valueOffset, WORD& codePage);

    static const char* OutcomeText(Outcome outcome);

private:
    IPropertyStorage& m_storage;
};
