// The table stream ("0Table" or "1Table") and the "Data" stream of a Word 97-2003 document.
// Either may be missing from a document: the stream is then invalid and is neither read nor
// written.
#pragma once

#include "doc/DocumentStream.h"

#include <vector>

namespace svtrengine {

class FKPCHPX;
class FKPPAPX;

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

    using DocumentStream::write;
    // Creates the output "Data" in out and fills it. With pages, it is rebuilt from the blocks
    // they reference (paragraph pages first, then character pages, each in list order), every
    // reference pointed at its block's copy; without pages, or when some page cannot carry
    // all its references, the input is copied whole so that every reference stays valid. An
    // invalid (missing) "Data" writes nothing. Failures of the streams pass.
    void write(const OLEStorage& out, const std::vector<FKPCHPX*>& characters, const std::vector<FKPPAPX*>& paragraphs);
};

} // namespace svtrengine
