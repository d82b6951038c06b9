#include "xls/WorkBook.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/ShapeBlips.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "package/OldVersion.h"
#include "xls/BIFFColumn.h"
#include "xls/BIFFRecord.h"
#include "xls/BIFFRow.h"
#include "xls/DGCONTAINER.h"
#include "xls/WorkSheet.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace svtrengine {

namespace {

// Reads the record headers through a buffer of its own: most records are only passed over, and
// a read of the stream per record would cost more than the records themselves.
class HeaderReader {
public:
    explicit HeaderReader(const StreamPair& stream) : m_stream(stream), m_size(stream.size()) {}

    // The header at offset; false when fewer than 4 bytes lie there.
    bool read(uint64_t offset, uint16_t& number, uint16_t& length)
    {
        if (offset + BIFFRecord::headerSize > m_size)
            return false;
        if (offset < m_start || offset + BIFFRecord::headerSize > m_start + m_count) {
            m_count = static_cast<size_t>(std::min<uint64_t>(m_buffer.size(), m_size - offset));
            m_stream.seek(static_cast<unsigned int>(offset), 0);
            m_stream.readExactly(m_buffer.data(), static_cast<unsigned int>(m_count));
            m_start = offset;
        }
        const unsigned char* p = m_buffer.data() + (offset - m_start);
        number = le16(p);
        length = le16(p + 2);
        return true;
    }

private:
    const StreamPair& m_stream;
    const uint64_t m_size;
    std::vector<unsigned char> m_buffer = std::vector<unsigned char>(1u << 16);
    uint64_t m_start = 0;
    size_t m_count = 0;
};

} // namespace

WorkBook::WorkBook(const OLEStorage& storage)
    : Stream(L"Workbook"), m_anchorSize{1440, 1440}, m_bPasswordProtected(false), m_nBOFs(0), m_pair(oleStream())
{
    try {
        openWorkbook(storage);
        readBIFFRecords();
        if (!m_bPasswordProtected)
            parseRecords();
    } catch (...) {
        cleanUp();
        throw;
    }
}

WorkBook::~WorkBook()
{
    cleanUp();
}

void WorkBook::openWorkbook(const OLEStorage& storage)
{
    try {
        Stream::open(storage);
        return;
    } catch (const IOException&) {
    }
    // Excel 5.0 and 95 kept their workbook in "Book"; when that does not open either, its
    // IOException says so.
    Stream book(L"Book");
    book.open(storage);
    throw OldVersionException(new StringErrorDetail(L"Old version of Excel"), L"Excel");
}

void WorkBook::readBIFFRecords()
{
    HeaderReader headers(m_pair);
    uint64_t offset = 0;
    for (;;) {
        if (offset > UINT_MAX)
            throw IOException(new StringErrorDetail(L"reading 0 bytes from stream"));
        uint16_t number = 0, length = 0;
        if (!headers.read(offset, number, length))
            StreamPair::failShortRead();
        // FILEPASS is read as a record whatever its length: nothing after it is read.
        if (number != BIFFRecord::FILEPASS && offset + BIFFRecord::headerSize + length > m_pair.size())
            StreamPair::failShortRead();
        offset += readRecord(static_cast<unsigned int>(offset), number, length);
        if (m_bPasswordProtected)
            return;
        if (number == BIFFRecord::EOFRECORD && BIFFRecord::endsWorkbook(m_pair, offset)) {
            m_end = static_cast<unsigned int>(offset);
            break;
        }
    }
    m_vRows.reserve(m_rowStore.size());
    for (BIFFRow& row : m_rowStore)
        m_vRows.push_back(&row);
    m_vColumns.reserve(m_columnStore.size());
    for (BIFFColumn& column : m_columnStore)
        m_vColumns.push_back(&column);
}

unsigned int WorkBook::readRecord(unsigned int offset, uint16_t number, uint16_t length)
{
    const unsigned int plain = BIFFRecord::headerSize + length;
    switch (number) {
    case BIFFRecord::BOF:
        handleBOF();
        return plain;
    case BIFFRecord::DEFCOLWIDTH:
    case BIFFRecord::DEFAULTROWHEIGHT:
        // The record reports its size to the sheet while it is constructed; too short to say
        // anything, it is not read at all.
        if (length >= (number == BIFFRecord::DEFCOLWIDTH ? 2 : 4)) {
            const BIFFRecord reported(m_pair, offset, this);
        }
        return plain;
    case BIFFRecord::ROW:
        // A row or column that measures nothing is not kept.
        if (length >= 8) {
            const BIFFRecord record(m_pair, offset, this);
            m_rowStore.emplace_back(m_pair, &record);
            if (!m_rowStore.back().valid())
                m_rowStore.pop_back();
        }
        return plain;
    case BIFFRecord::COLINFO:
        if (length >= 6) {
            const BIFFRecord record(m_pair, offset, this);
            m_columnStore.emplace_back(m_pair, &record);
            if (!m_columnStore.back().covers(m_columnStore.back().firstCol()))
                m_columnStore.pop_back();
        }
        return plain;
    case BIFFRecord::BOUNDSHEET:
    case BIFFRecord::INDEX:
    case BIFFRecord::EXTSST:
        if (BIFFRecord::adjustableOffsets(number, length))
            m_vAdjustable.push_back(offset);
        return plain;
    case BIFFRecord::OBJ: {
        // An OBJ record the drawings did not absorb changes only when it is flattened.
        std::unique_ptr<BIFFRecord> record(new BIFFRecord(m_pair, offset, this));
        if (!record->flattenable())
            return plain;
        m_vRecords.push_back(record.release());
        return plain;
    }
    case BIFFRecord::FILEPASS:
    case BIFFRecord::MSODRAWINGGROUP:
    case BIFFRecord::MSODRAWING: {
        m_vRecords.push_back(new BIFFRecord(m_pair, offset, this));
        return m_vRecords.back()->size();
    }
    default:
        return plain;
    }
}

void WorkBook::parseRecords()
{
    // One anchor state for the whole workbook: a group's shapes take the rectangle of the
    // group's client anchor, which may lie in an earlier record of the same drawing.
    m_anchorState.reset();
    for (BIFFRecord* record : m_vRecords) {
        if (record->isRecordNumber(BIFFRecord::MSODRAWING)) {
            record->createProperties(m_anchorSize, m_vRows, m_vColumns, &m_anchorState);
            record->createPropUpdates(m_vDgContainers);
            record->createBlipIndicesToIgnore(m_blipsToIgnore);
            record->createBlipIndicesToKeep(m_blipsToKeep);
        } else if (record->isRecordNumber(BIFFRecord::MSODRAWINGGROUP)) {
            record->createFBSE(m_vFBSE);
            record->createBlipIndicesToKeep(m_blipsToKeep);
        }
    }
    for (BIFFRecord* record : m_vRecords) {
        const std::vector<Properties*> shapes = record->getProperties();
        if (!shapes.empty())
            associateProperties(m_vFBSE, shapes);
    }
}

IWorkSheet* WorkBook::currentSheet()
{
    // The first BOF, the globals', makes no sheet; every later one starts a sheet numbered by
    // the BOF records before it.
    if (m_nBOFs < 2)
        return nullptr;
    if (m_vSheets.empty() || m_vSheets.back().index() != m_nBOFs - 1)
        m_vSheets.emplace_back(m_nBOFs - 1);
    return &m_vSheets.back();
}

void WorkBook::handleBOF()
{
    ++m_nBOFs;
}

void WorkBook::blipInfo(Progress* progress) const
{
    uint64_t total = 0;
    for (const FileBlipStoreEntry* entry : m_vFBSE)
        if (entry->valid() && entry->blip())
            total += entry->blip()->size();
    progress->size(static_cast<unsigned int>(std::min<uint64_t>(total, UINT_MAX)), false);
}

bool WorkBook::optimize(Settings* settings, Progress* progress, OLEStorage& storage, std::vector<svstring>& flattened,
                        bool flatten)
{
    const double resolution = static_cast<double>(settings->dotsPerInch());
    for (size_t i = 0; i < m_vFBSE.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // Pictures of drawings written back as read stay as they are whatever happens; those
        // of embedded PDF objects change only when the objects become pictures.
        if (m_blipsToKeep.count(n))
            continue;
        if (!flatten && m_blipsToIgnore.count(n))
            continue;
        FileBlipStoreEntry* entry = m_vFBSE[i];
        Blip* blip = entry->blip();
        if (!entry->valid() || !blip)
            continue;
        const unsigned int size = blip->size();
        blip->optimize(entry, resolution, resolution, m_anchorSize, settings, false);
        if (progress->update(size, false))
            return false;
    }
    if (flatten)
        for (BIFFRecord* record : m_vRecords)
            record->flattenEO(storage, flattened);
    return true;
}

int WorkBook::changeBefore(unsigned int position) const
{
    // A record lies before a stored position when its header does: a record joined at
    // construction has no data offset of its own in the stream.
    int64_t sum = 0;
    for (const auto& changed : m_vChanged)
        if (changed.first < position)
            sum += changed.second;
    if (sum < INT_MIN || sum > INT_MAX)
        throw IOException(new StringErrorDetail(L"Workbook stream changed beyond its limits"));
    return static_cast<int>(sum);
}

void WorkBook::passThrough(unsigned int end, std::vector<unsigned int>& written)
{
    // The records storing positions lie among the bytes passed through: each keeps its place
    // relative to the first of them.
    while (written.size() < m_vAdjustable.size() && m_vAdjustable[written.size()] < end)
        written.push_back(m_pair.tellWrite() + (m_vAdjustable[written.size()] - m_copied));
    m_pair.copy(m_copied, end - m_copied);
    m_copied = end;
}

void WorkBook::write(const OLEStorage& storage)
{
    create(storage);
    m_vChanged.clear();
    m_copied = 0;
    std::vector<unsigned int> written;
    for (BIFFRecord* record : m_vRecords) {
        passThrough(record->headerOffset(), written);
        if (record->isRecordNumber(BIFFRecord::MSODRAWING))
            record->writeMSODrawing(m_pair, m_vDgContainers);
        else if (record->isRecordNumber(BIFFRecord::MSODRAWINGGROUP))
            record->write(m_pair, m_vFBSE);
        else
            record->write(m_pair);
        m_copied = record->headerOffset() + record->size();
        if (record->optimized())
            m_vChanged.emplace_back(record->headerOffset(), record->sizeChangedBy());
    }
    passThrough(m_end, written);
    const unsigned int end = m_pair.tellWrite();
    for (size_t i = 0; i < m_vAdjustable.size(); ++i) {
        BIFFRecord record(m_pair, m_vAdjustable[i], this);
        // An INDEX record's positions lie in its own sheet, behind it: they moved as it did. A
        // BOUNDSHEET or EXTSST record names positions elsewhere, which moved by the change
        // before them.
        const int delta = changeBefore(record.isRecordNumber(BIFFRecord::INDEX) ? record.headerOffset()
                                                                                 : record.offset());
        if (delta != 0)
            record.write(m_pair, delta, written[i]);
    }
    patchContainerLengths(m_pair, m_vDgContainers);
    m_pair.seekWrite(end, 0);
    close();
}

namespace {

template <class T> void deleteAll(std::vector<T*>& owned)
{
    for (T* item : owned)
        delete item;
    owned.clear();
}

} // namespace

void WorkBook::cleanUp()
{
    for (FileBlipStoreEntry* entry : m_vFBSE)
        delete entry->blip();
    deleteAll(m_vFBSE);
    m_vAdjustable.clear();
    deleteAll(m_vRecords);
    m_vColumns.clear();
    m_vRows.clear();
    m_columnStore.clear();
    m_rowStore.clear();
    m_vSheets.clear();
    deleteAll(m_vDgContainers);
    m_blipsToIgnore.clear();
    m_blipsToKeep.clear();
    m_vChanged.clear();
}

} // namespace svtrengine
