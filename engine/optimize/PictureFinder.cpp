/*
 * Answers picture-part lookups from two hash maps, one built from the uses list and one from the
 * objects list. catchUp extends both with only the entries added since the previous question. Find
 * looks in the uses map first, so a part that is both used directly and an object preview resolves
 * to its use.
 */
#include "optimize/PictureFinder.h"

#include "records/OPTImageFormat.h"

namespace svtrengine {

int PictureFinder::Find(const std::vector<PPTXPicInfo>& uses, const std::vector<OOEmbeddedInfo>& objects,
                        const svstring& imagePath)
{
    catchUp(uses, objects);
    const auto byUse = m_byUse.find(imagePath);
    if (byUse != m_byUse.end())
        return byUse->second;
    const auto byObject = m_byObject.find(imagePath);
    return byObject != m_byObject.end() ? byObject->second : -1;
}

void PictureFinder::catchUp(const std::vector<PPTXPicInfo>& uses, const std::vector<OOEmbeddedInfo>& objects)
{
    // A different list object, or one shorter than what was already taken in, throws away the
    // cached entries so both maps are rebuilt from index 0.
    if (m_uses != &uses || m_objects != &objects || uses.size() < m_usesSeen || objects.size() < m_objectsSeen) {
        m_uses = &uses;
        m_objects = &objects;
        m_usesSeen = 0;
        m_objectsSeen = 0;
        m_byUse.clear();
        m_byObject.clear();
    }
    // emplace keeps the first entry of a part: a scan from the front would stop there.
    for (; m_usesSeen < uses.size(); ++m_usesSeen)
        m_byUse.emplace(uses[m_usesSeen].imagePath, uses[m_usesSeen].imageIndex);
    for (; m_objectsSeen < objects.size(); ++m_objectsSeen) {
        const OOEmbeddedInfo& object = objects[m_objectsSeen];
        // Objects whose format is 0 or optfmt_Unknown are never entered, so a part previewed only
        // by them gives -1 unless a use names it.
        if (object.format != 0 && object.format != optfmt_Unknown)
            m_byObject.emplace(object.imagePath, object.imageIndex);
    }
}

} // namespace svtrengine
