/*
 * Reads only the first 16-bit word of the DOP from the table stream. A DOP shorter than two bytes
 * throws before the stream is moved.
 */
#include "doc/DOP.h"

#include "doc/TableStream.h"
#include "foundation/Exception.h"

namespace svtrengine {

void DOP::read(TableStream* table, unsigned int fc, unsigned int lcb)
{
    read(table->bytes(), fc, lcb);
}

void DOP::read(const StreamPair& table, unsigned int fc, unsigned int lcb)
{
    if (lcb < 2)
        throw IOException(new StringErrorDetail(L"DOP too small"));
    table.seek(fc, 0);
    m_word = table.read16();
}

} // namespace svtrengine
