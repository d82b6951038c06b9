/*
 * Groups shapes by the blip store entry number that their property tables name, then attaches each
 * group to the blip of that entry. shapesByBlip builds a table one slot longer than entryCount, so
 * entry i of the vector is read back from slot i + 1.
 */
#include "drawing/ShapeBlips.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"

namespace svtrengine {

std::vector<std::vector<Properties*>> shapesByBlip(std::size_t entryCount, const std::vector<Properties*>& shapes)
{
    std::vector<std::vector<Properties*>> byIndex(entryCount + 1);
    for (Properties* shape : shapes) {
        // Null shapes are skipped.
        if (!shape)
            continue;
        // Numbers of 0 or below, and numbers past entryCount, fall outside the table and are
        // dropped.
        for (const int n : shape->blipIndexes())
            if (n >= 1 && static_cast<std::size_t>(n) < byIndex.size())
                byIndex[static_cast<std::size_t>(n)].push_back(shape);
    }
    return byIndex;
}

void associateProperties(const std::vector<FileBlipStoreEntry*>& entries, const std::vector<Properties*>& shapes)
{
    const std::vector<std::vector<Properties*>> byIndex = shapesByBlip(entries.size(), shapes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FileBlipStoreEntry* entry = entries[i];
        // Null entries, invalid entries and entries without a blip get no shapes.
        if (!entry || !entry->valid() || !entry->blip())
            continue;
        for (Properties* shape : byIndex[i + 1])
            entry->blip()->properties(shape);
    }
}

} // namespace svtrengine
