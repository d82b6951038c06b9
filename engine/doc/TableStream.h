// The table stream ("0Table" or "1Table") and the "Data" stream of a Word 97-2003 document.
// Either may be missing from a document: the stream is then invalid and is neither read nor
// written.
#pragma once

#include "doc/DocumentStream.h"

namespace svtrengine {

class TableStream : public DocumentStream {
public:
    // Opens the stream of that name; a missing stream leaves it invalid.
    TableStream(const OLEStorage& storage, const svstring& name);
    // Over bytes in memory (not owned; they outlive the stream).
    TableStream(const svstring& name, const StreamPair& bytes);
    ~TableStream() override;
};

class DataStream : public DocumentStream {
public:
    // Opens "Data"; a missing stream leaves it invalid.
    explicit DataStream(const OLEStorage& storage);
    explicit DataStream(const StreamPair& bytes);
    ~DataStream() override;
};

} // namespace svtrengine
