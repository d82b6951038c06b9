// Which shapes show which blip store entry. Every reader of an Office drawing (slides, Word
// tables, Excel drawings) numbers its blip store entries from 1, valid or not, because that
// number is what a shape's property table names; these helpers keep that rule in one place.
#pragma once

#include <cstddef>
#include <vector>

namespace svtrengine {

class FileBlipStoreEntry;
class Properties;

// Index n holds the shapes whose tables name blip n (in the order given); index 0 and
// numbers past entryCount stay empty, so a shape naming a missing entry is simply unused.
// One pass over the shapes: callers index once instead of testing every shape per entry.
std::vector<std::vector<Properties*>> shapesByBlip(std::size_t entryCount, const std::vector<Properties*>& shapes);

// Attaches every shape to the blip of the entry it names, for valid entries that hold a blip.
// The blip does not own the shapes.
void associateProperties(const std::vector<FileBlipStoreEntry*>& entries, const std::vector<Properties*>& shapes);

} // namespace svtrengine
