/*
 * Appends each replaced picture to the caller's list and to a path set that the constructor seeds
 * from the records already listed.
 */
#include "optimize/WrittenPictures.h"

namespace svtrengine {

WrittenPictures::WrittenPictures(std::vector<PPTXOptimizedImageInfo>& list) : m_list(list)
{
    for (const PPTXOptimizedImageInfo& record : m_list)
        m_paths.insert(record.imagePath);
}

void WrittenPictures::Add(const PPTXOptimizedImageInfo& record)
{
    m_list.push_back(record);
    m_paths.insert(record.imagePath);
}

} // namespace svtrengine
