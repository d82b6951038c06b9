/*
 * Opens the table and "Data" streams by name over a storage or over bytes in memory.
 * DataStream::write chooses between copying "Data" whole and rebuilding it from the blocks the
 * formatting pages reference.
 */
#include "doc/TableStream.h"

#include "doc/FKPCHPX.h"
#include "doc/FKPPAPX.h"

namespace svtrengine {

TableStream::TableStream(const OLEStorage& storage, const svstring& name) : DocumentStream(name)
{
    openIn(storage, false);
}

TableStream::TableStream(const svstring& name, const StreamPair& bytes) : DocumentStream(name, bytes) {}

TableStream::~TableStream() = default;

DataStream::DataStream(const OLEStorage& storage) : DocumentStream(L"Data")
{
    openIn(storage, false);
}

DataStream::DataStream(const StreamPair& bytes) : DocumentStream(L"Data", bytes) {}

DataStream::~DataStream() = default;

void DataStream::write(const OLEStorage& out, const std::vector<FKPCHPX*>& characters,
                       const std::vector<FKPPAPX*>& paragraphs)
{
    if (!valid())
        return;
    // With no pages at all, the flag starts false and the whole input is copied.
    bool carriable = !characters.empty() || !paragraphs.empty();
    // A single page that cannot carry its references forces the whole copy.
    for (const FKPPAPX* page : paragraphs)
        carriable = carriable && page->carriable();
    for (const FKPCHPX* page : characters)
        carriable = carriable && page->carriable();
    if (!carriable) {
        write(out);
        return;
    }
    create(out);
    // Each page writes its own blocks from this stream's bytes, paragraph pages before character
    // pages; that order decides the output layout.
    for (FKPPAPX* page : paragraphs)
        page->write(bytes());
    for (FKPCHPX* page : characters)
        page->write(bytes());
}

} // namespace svtrengine
