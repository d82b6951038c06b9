// The "Pictures" stream of a PowerPoint 97-2003 presentation: the BLIP records that the blip
// store entries of the document stream point to by offset. Read into one Blip per valid
// entry, with the shapes that show it; written anew as every picture once, back to back from
// offset 0, each entry's offset set to where its picture now lies.
#pragma once

#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Blip.h"
#include "storage/CompoundFile.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace svtrengine {

class Document;

class Pictures : public Stream {
public:
    // Opens the stream of the input storage; a presentation without pictures may have none,
    // which is no failure (valid() is then false).
    explicit Pictures(const OLEStorage& storage);
    ~Pictures() override;

    using Stream::read;
    // Reads the blip of every valid entry of the document's blip store (failures pass on)
    // and attaches the shapes that show it. An entry that is not valid but still describes a
    // record of the stream (its offset, size and identifier agree with it) has that record
    // kept aside, only to be copied when the stream is written.
    void read(Document* document);
    // The blip of an entry, attached to it when first found: the first blip with the entry's
    // identifier and record size, or else read at the entry's offset; null when none.
    // Identifiers are matched as read (a blip's new identifier, once it was replaced, is
    // never looked for: every entry of the blip store is attached before that).
    Blip* getBlip(FileBlipStoreEntry* entry) const;

    using Stream::write;
    // Creates the stream in the output storage and writes every picture once, in the order
    // of the first entry showing it, setting each entry's offset. Entries sharing a blip
    // point at its one copy and take its size (and, once it was replaced, its type and
    // identifier). An entry whose record is neither written nor copied is marked empty
    // (offset 0xFFFFFFFF, no references), so that no entry points into the old layout.
    void write(const OLEStorage& storage, Document* document);

    std::vector<Blip*> blips() const;

private:
    // A picture's identifier with a record size.
    typedef std::pair<std::array<unsigned char, 16>, uint32_t> UidAndSize;
    static UidAndSize key(const UID& uid, uint32_t size);
    // Indexes the blips read, so that finding an entry's blip costs no walk over them all.
    void indexBlips();

    std::vector<std::unique_ptr<Blip>> m_blips;
    std::map<const FileBlipStoreEntry*, std::unique_ptr<Blip>> m_kept;
    // The position in m_blips of the first blip with each identifier and original record
    // size, and of the first blip read at each offset.
    std::map<UidAndSize, size_t> m_byUid;
    std::map<uint32_t, size_t> m_byOffset;
};

} // namespace svtrengine
