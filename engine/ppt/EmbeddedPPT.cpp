/*
 * Finds the presentations embedded in a holder's records, extracts each to a temporary compound
 * file, opens it, and later optimizes it and writes the result back into the holder's storage
 * record. checkForEPPT walks the first ExObjList in the holder's record list and hands each
 * ExOleObjAtom inside an ExOleEmbed to examine. examine follows the atom's persist id through the
 * holder's persist directory to an ExOleObjStg atom and inflates or copies its body into a
 * temporary file. If that file opens as a valid presentation, it is kept in m_vPPT. optimize then
 * walks m_vPPT backwards, writes each presentation into the storage record's temp file and sets
 * that record's instance and length to match.
 */
#include "ppt/EmbeddedPPT.h"

#include "drawing/Record.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/ZlibStreams.h"
#include "ppt/Document.h"
#include "ppt/PersistDirectory.h"
#include "ppt/PowerPointPresentation.h"
#include "storage/OLEStream.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace svtrengine {

namespace {

// The ExOleObjAtom fields used here.
const unsigned int objAtomFieldsSize = 20;
const unsigned int exObjTypeAt = 4;
const unsigned int persistIdRefAt = 16;
const uint32_t embeddedObjectType = 0;

} // namespace

EmbeddedPPT::PPTDATA::PPTDATA() : embed(nullptr), storage(nullptr), extracted(true) {}

EmbeddedPPT::PPTDATA::~PPTDATA()
{
    // The presentation reads the extracted file: it goes first.
    ppt.reset();
    extracted.cleanup();
}

EmbeddedPPT::EmbeddedPPT(Settings* settings, Progress* progress) : m_pProgress(progress), m_pSettings(settings) {}

EmbeddedPPT::~EmbeddedPPT() = default;

void EmbeddedPPT::checkForEPPT(Document* holder, EmbeddedPPTList& all, int depth)
{
    const std::vector<Record*>& records = holder->ptrRecord();
    // Only the first ExObjList is scanned.
    auto list = std::find_if(records.begin(), records.end(), [](const Record* r) { return r->type() == ExObjList; });
    if (list == records.end())
        return;
    // The counts are signed and wide so that a damaged list ends the walk instead of wrapping.
    int64_t remaining = (*list)->length();
    auto at = list;
    // Containers count only their header here, because their children follow them in the list and
    // are counted one by one.
    while (remaining > 0 && at + 1 != records.end()) {
        Record* record = *++at;
        remaining -= RecordHeader::size;
        if (!record->container())
            remaining -= record->length();
        if (record->type() != ExOleEmbed)
            continue;
        Record* embed = record;
        // The embed's children are consumed by the inner loop, so their bytes are taken off here
        // as one amount.
        remaining -= embed->length();
        int64_t inner = embed->length();
        while (inner > 0 && at + 1 != records.end()) {
            Record* child = *++at;
            inner -= RecordHeader::size;
            if (!child->container())
                inner -= child->length();
            if (child->type() == ExOleObjAtom)
                examine(holder, records, embed, child, all, depth);
        }
    }
}

void EmbeddedPPT::examine(Document* holder, const std::vector<Record*>& records, Record* embed, Record* atom,
                          EmbeddedPPTList& all, int depth)
{
    // An atom too short for the fields used names no storage: the object stays as it is.
    if (atom->length() < objAtomFieldsSize)
        return;
    OLEStream& stream = holder->get_oleStream();
    unsigned char fields[objAtomFieldsSize];
    // Reads the first objAtomFieldsSize bytes at the atom's recorded offset in the holder's
    // stream.
    stream.seek(atom->bitOffset(), 0);
    unsigned int count = 0;
    stream.read(fields, sizeof fields, &count);
    if (count != sizeof fields)
        fail(L"Short read of an ExOleObjAtom");
    // Atoms whose type field is not embeddedObjectType are left alone.
    if (le32(fields + exObjTypeAt) != embeddedObjectType)
        return;
    PersistDirectory* directory = holder->persistDirectory();
    // A missing directory or an unknown persist id leaves the object unchanged.
    UserEdits* entry = directory ? directory->entry(le32(fields + persistIdRefAt)) : nullptr;
    if (!entry)
        return;
    if (entry->recordIndex < 0 || static_cast<size_t>(entry->recordIndex) >= records.size())
        return;
    Record* storage = records[static_cast<size_t>(entry->recordIndex)];
    if (storage->type() != ExOleObjStg || storage->container())
        return;

    // With instance 1, the body starts with a 4-byte little-endian declared size followed by zlib
    // data. That declared size, capped at maxStorageSize, becomes the inflation limit. For
    // example, a declared size of 5000 makes inflating a 6000th byte throw, and the handler below
    // drops the object.
    const bool compressed = storage->instance() == 1;
    uint64_t declared = 0;
    stream.seek(storage->bitOffset(), 0);
    if (compressed) {
        // A body shorter than 4 bytes cannot hold the declared size.
        if (storage->length() < 4)
            return;
        unsigned char size[4];
        stream.read(size, sizeof size, &count);
        if (count != sizeof size)
            fail(L"Short read of an ExOleObjStg");
        declared = le32(size);
    }

    std::unique_ptr<PPTDATA> data(new PPTDATA());
    data->embed = embed;
    data->storage = storage;
    bool appended = false;
    // Remembered so the handler can remove whatever the nested scan appended to all.
    const size_t listSize = all.size();
    try {
        if (compressed)
            createPPT(stream, data->extracted.name(), storage->length() - 4, std::min(declared, maxStorageSize));
        else
            createZlib(stream, data->extracted.name(), storage->length());
        // The second name is the storage record's temp file, whose size optimize reads after the
        // presentation is written.
        data->ppt.reset(new PowerPointPresentation(data->extracted.name(), storage->tempFile()->name()));
        data->ppt->depth(depth + 1);
        // Returning here frees data, which closes the presentation before its extracted file is
        // cleaned up.
        if (!data->ppt->validFile()) {
            storage->deleteTempFile();
            return;
        }
        PowerPointPresentation* ppt = data->ppt.get();
        // ppt still points into the same PPTDATA, now owned by m_vPPT. appended tells the handler
        // to pop it.
        m_vPPT.push_back(std::move(data));
        appended = true;
        // Encrypted presentations are neither scanned nor searched further; optimize writes them
        // back unchanged.
        if (!ppt->encryptedFile()) {
            ppt->blipInfo(m_pProgress);
            if (depth + 1 < PowerPointPresentation::maxEmbeddingDepth)
                ppt->embeddedObject(m_pSettings, m_pProgress, all);
        }
    } catch (...) {
        // Only this object is dropped; it stays in the holder as it was. The objects appended
        // for the presentations inside it refer to its records, so they go with it.
        while (all.size() > listSize)
            all.pop_back();
        storage->deleteTempFile();
        if (appended)
            m_vPPT.pop_back();
    }
}

bool EmbeddedPPT::optimize()
{
    for (auto it = m_vPPT.rbegin(); it != m_vPPT.rend(); ++it) {
        PPTDATA* data = it->get();
        // A null ppt marks an entry already written, so a second call skips it.
        if (!data->ppt)
            continue;
        if (data->ppt->encryptedFile()) {
            // Written back unchanged and never flattened.
            data->embed->optimizedPPT(true);
            data->storage->deleteTempFile();
            continue;
        }
        if (!data->ppt->optimize(m_pSettings, m_pProgress)) {
            data->storage->deleteTempFile();
            // Entries earlier in m_vPPT are not reached and stay as they were.
            return false;
        }
        try {
            data->ppt->write(nullptr);
        } catch (...) {
            data->storage->deleteTempFile();
            throw;
        }
        m_pictureCounts += data->ppt->pictureCounts();
        // Resetting ppt frees the presentation and marks the entry as written.
        data->ppt.reset();
        data->embed->optimizedPPT(true);

        Record* storage = data->storage;
        const unsigned long size = storage->tempFile()->size();
        // The limit leaves room for the 4-byte size prefix added below.
        if (size > UINT32_MAX - 4)
            fail(L"Embedded presentation too large");
        storage->uncompressedLength(static_cast<int>(size));
        // When zlibTempFile reports true, the temp file is measured again, now compressed.
        // Example: 10000 bytes compressed to 3000 give instance 1 and length 3004.
        if (storage->zlibTempFile()) {
            const unsigned long compressed = storage->tempFile()->size();
            if (compressed > UINT32_MAX - 4)
                fail(L"Embedded presentation too large");
            storage->instance(1);
            storage->length(static_cast<uint32_t>(compressed + 4));
        } else {
            storage->instance(0);
            storage->length(static_cast<uint32_t>(size));
        }
    }
    return true;
}

void EmbeddedPPT::createZlib(OLEStream& stream, const svstring& path, uint64_t length)
{
    // copyBytes takes an unsigned long count.
    if (length > ULONG_MAX)
        fail(L"Embedded storage too large");
    OLEStreamInputStream in(stream);
    FileOutputStream out(path, false, 0600);
    // A count short of length means the stream ran out first.
    if (copyBytes(in, out, static_cast<unsigned long>(length)) != length)
        fail(L"Embedded storage cut short");
    out.close();
}

void EmbeddedPPT::createPPT(OLEStream& stream, const svstring& path, uint64_t length, uint64_t maxOutput)
{
    // The zlib bytes are staged in a file of their own and then inflated from it.
    TempFile compressed(true);
    createZlib(stream, compressed.name(), length);
    {
        FileInputStream in(compressed.name());
        ZlibInputStream inflated(in, static_cast<unsigned long>(std::min<uint64_t>(maxOutput, ULONG_MAX)));
        FileOutputStream out(path, false, 0600);
        copyBytes(inflated, out);
        out.close();
    }
    compressed.cleanup();
}

} // namespace svtrengine
