#include "xls/WorkBook.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/ShapeBlips.h"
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

namespace svtrengine {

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
    throw OldVersionException(new StringErrorDetail(L"Old version of Excel"));
}

void WorkBook::readBIFFRecords()
{
    uint64_t offset = 0;
    for (;;) {
        if (offset > UINT_MAX)
            throw IOException(new StringErrorDetail(L"reading 0 bytes from stream"));
        BIFFRecord* record = new BIFFRecord(m_pair, static_cast<unsigned int>(offset), this);
        m_vRecords.push_back(record);
        if (m_bPasswordProtected)
            return;
        if (record->adjustableOffsets())
            m_vAdjustable.push_back(record);
        offset += record->size();
        if (record->endOfFile(m_pair))
            return;
    }
}

void WorkBook::parseRecords()
{
    for (BIFFRecord* record : m_vRecords) {
        if (record->isRecordNumber(BIFFRecord::ROW))
            m_vRows.push_back(new BIFFRow(m_pair, record));
        else if (record->isRecordNumber(BIFFRecord::COLINFO))
            m_vColumns.push_back(new BIFFColumn(m_pair, record));
    }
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
    return m_vSheets.empty() ? nullptr : m_vSheets.back();
}

void WorkBook::handleBOF()
{
    const int count = m_nBOFs++;
    if (count >= 1)
        m_vSheets.push_back(new WorkSheet(count));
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

void WorkBook::write(const OLEStorage& storage)
{
    create(storage);
    m_vChanged.clear();
    for (BIFFRecord* record : m_vRecords) {
        if (record->isRecordNumber(BIFFRecord::MSODRAWING))
            record->writeMSODrawing(m_pair, m_vDgContainers);
        else if (record->isRecordNumber(BIFFRecord::MSODRAWINGGROUP))
            record->write(m_pair, m_vFBSE);
        else
            record->write(m_pair);
        if (record->optimized())
            m_vChanged.emplace_back(record->headerOffset(), record->sizeChangedBy());
    }
    const unsigned int end = m_pair.tellWrite();
    for (BIFFRecord* record : m_vAdjustable) {
        const int delta = changeBefore(record->offset());
        if (delta != 0)
            record->write(m_pair, delta);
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
    deleteAll(m_vColumns);
    deleteAll(m_vRows);
    deleteAll(m_vSheets);
    deleteAll(m_vDgContainers);
    m_blipsToIgnore.clear();
    m_blipsToKeep.clear();
    m_vChanged.clear();
}

} // namespace svtrengine
