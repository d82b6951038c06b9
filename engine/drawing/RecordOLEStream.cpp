// The parts of the drawing records that read or write compound-file streams directly.
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Record.h"

#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <climits>

namespace svtrengine {

namespace {

// Adapts an OLEStream to Record::BodySource, so writeFrom can pull record bodies straight from the
// compound-file stream.
class OLEBodySource : public Record::BodySource {
public:
    explicit OLEBodySource(const OLEStream& stream) : m_stream(stream) {}
    void seek(uint32_t offset) override { m_stream.seek(offset, 0); }
    // Returns the count the stream reports, which can be less than n.
    unsigned long read(unsigned char* buffer, unsigned long n) override
    {
        unsigned int count = 0;
        m_stream.read(buffer, static_cast<unsigned int>(n), &count);
        return count;
    }
private:
    const OLEStream& m_stream;
};

} // namespace

// When an InputStream is given, bodies come from it. Otherwise they are read through an
// OLEBodySource, which lives only for this call.
uint32_t Record::write(OutputStream& out, const OLEStream& source, bool withBody, InputStream* in, uint32_t delta,
                       uint32_t len) const
{
    if (in)
        return write(out, *in, withBody, delta, len);
    OLEBodySource body(source);
    return writeFrom(out, &body, withBody, delta, len);
}

void FileBlipStoreEntry::writeTable(const OLEStream& table) const
{
    // The header goes just before m_tableOffset, so a smaller offset would make the subtraction
    // wrap.
    if (m_tableOffset < RecordHeader::size)
        throw IOException(new StringErrorDetail(L"Blip store entry table offset before its header"));
    unsigned char header[RecordHeader::size];
    RecordHeader::make(2, static_cast<unsigned int>(m_type), msofbtBSE, recordLength()).toBytes(header);
    // The header fills the RecordHeader::size bytes right before m_tableOffset, and the body
    // starts at m_tableOffset. With an offset of 100, the header covers bytes 92 to 99.
    table.write(header, sizeof header, m_tableOffset - RecordHeader::size);
    table.write(data(), recordLength(), m_tableOffset);
}

} // namespace svtrengine
