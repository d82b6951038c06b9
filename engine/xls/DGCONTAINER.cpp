/*
 * Frees trees of group containers and writes the final drawing and group container lengths into
 * the output. Both walks use an explicit stack rather than recursion. patchContainerLengths is
 * meant to run once the bodies are written and their length fields are up to date. It returns the
 * write position to where it found it.
 */
#include "xls/DGCONTAINER.h"

#include "storage/StreamPair.h"

#include <utility>

namespace svtrengine {

namespace {

// Deletes a tree of groups without recursion: how deep groups nest is up to the file.
void deleteGroups(std::vector<_SPGRCONTAINER*>& groups)
{
    std::vector<_SPGRCONTAINER*> pending;
    // Swapping empties the owner's vector first.
    pending.swap(groups);
    while (!pending.empty()) {
        _SPGRCONTAINER* group = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), group->children.begin(), group->children.end());
        // Children are handed to the stack and cleared before delete, so each group's own
        // destructor finds nothing left to free and every group is deleted once.
        group->children.clear();
        delete group;
    }
}

} // namespace

_SPGRCONTAINER::~_SPGRCONTAINER()
{
    deleteGroups(children);
}

DGCONTAINER::~DGCONTAINER()
{
    deleteGroups(groups);
}

namespace {

void putLength(const StreamPair& stream, uint32_t writeOffset, uint32_t length)
{
    // A writeOffset of 0 marks a container that was not written, so nothing is patched for it.
    if (writeOffset == 0)
        return;
    // Little-endian: a length of 0x12345 is written as 45 23 01 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    stream.write(bytes, 4, writeOffset);
}

} // namespace

void patchContainerLengths(const StreamPair& stream, const std::vector<DGCONTAINER*>& containers)
{
    // Positioned writes move the write position. It is saved here and restored afterwards, so
    // later output still appends after the last byte written.
    const unsigned int end = stream.tellWrite();
    for (const DGCONTAINER* container : containers) {
        putLength(stream, container->writeOffset, container->length);
        std::vector<const _SPGRCONTAINER*> pending(container->groups.begin(), container->groups.end());
        while (!pending.empty()) {
            const _SPGRCONTAINER* group = pending.back();
            pending.pop_back();
            putLength(stream, group->writeOffset, group->length);
            pending.insert(pending.end(), group->children.begin(), group->children.end());
        }
    }
    stream.seekWrite(end, 0);
}

} // namespace svtrengine
