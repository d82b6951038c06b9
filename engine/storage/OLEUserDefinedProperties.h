// A small bag of named properties over the user-defined section of a compound file's
// "DocumentSummaryInformation" stream: one property is read by name from the input file;
// properties to write are collected and written together, in one rewrite, into the output.
#pragma once

#include "storage/IPropertyStorage.h"

#include <utility>
#include <vector>

namespace svtrengine {

class OLEUserDefinedProperties {
public:
    // Neither storage is owned; output may be null for an object that only reads.
    OLEUserDefinedProperties(IStorage* input, IStorage* output);
    ~OLEUserDefinedProperties();
    OLEUserDefinedProperties(const OLEUserDefinedProperties&) = delete;
    OLEUserDefinedProperties& operator=(const OLEUserDefinedProperties&) = delete;

    // Creates the property storage for the user-defined section on first use.
    IPropertyStorage* openPropertyStorage(bool create = false);

    // Queues the property for the next commit; nothing is written yet. The name and any text or
    // blob bytes of the value stay the caller's and must stay valid until commit has returned.
    // Setting a queued name again replaces its value and keeps its place in the queue.
    void setProperty(const wchar_t* name, const PROPVARIANT& value);

    // Reads the named property of the input into value. False when the input has no
    // "DocumentSummaryInformation" stream (value untouched); true otherwise, the value being
    // filled only when the property exists (the caller tells by its type tag).
    bool getProperty(const wchar_t* name, PROPVARIANT* value);

    // Writes the queued properties into the output's stream, the first queued value first.
    // Throws IOException when the stream cannot be written. An input without the stream, or
    // whose stream is inconsistent (then copied unchanged), is no failure: valuesWritten()
    // tells whether the properties went in.
    void commit();

    // Whether the last commit wrote the queued values; their stream offset is then
    // m_pPs->m_valueOffset (the first value's type word).
    bool valuesWritten() const { return m_pPs && m_pPs->m_valueOffset != 0; }

private:
    IStorage* m_input;
    IStorage* m_output;
    std::vector<std::pair<PROPSPEC, PROPVARIANT>> m_queue;
    IPropertySetStorage* m_pPropSetStg;

public:
    // Read by the file tag right after commit, for the offset of the values it wrote.
    IPropertyStorage* m_pPs;
};

} // namespace svtrengine
