#include "optimize/OptimizableStream.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "optimize/NestedStreamFactory.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipCompression.h"
#include "package/zip/ZipExceptions.h"
#include "records/NestedInfo.h"

#include <sys/stat.h>

#include <vector>

namespace svtrengine {

namespace {

const wchar_t kRelationship[] = L"Relationship";
const wchar_t kTarget[] = L"Target";
const wchar_t kTargetMode[] = L"TargetMode";
const wchar_t kExternal[] = L"External";

// The raw target with its last segment replaced by the new part's file name: renamed
// parts stay in their folder, so the relative route to them is unchanged.
svstring retargeted(const svstring& rawTarget, const svstring& newPath)
{
    const svstring::size_type slash = rawTarget.rfind(L'/');
    const svstring folder = slash == svstring::npos ? svstring() : rawTarget.substr(0, slash + 1);
    return folder + OOXMLUtils::GetFilename(newPath);
}

// Whether the embedding package takes the embedded package's output: only when it came out
// smaller than the input (an input that cannot be measured does not hold it back).
bool smallerThanInput(const svstring& input, const svstring& output)
{
    struct stat in, out;
    if (_tstat(output, &out) != 0)
        return false;
    if (_tstat(input, &in) != 0)
        return true;
    return out.st_size < in.st_size;
}

} // namespace

OptimizableStream::OptimizableStream() : m_bFlattenEO(false) {}

OptimizableStream::~OptimizableStream()
{
    m_mapNewImageNames.clear();
}

int OptimizableStream::AddOptimizable(IOptimizableImage* image)
{
    return m_optimizer.AddOptimizable(image);
}

IOptimizableImage* OptimizableStream::GetOptimizable(int index) const
{
    return m_optimizer.GetOptimizable(index);
}

void OptimizableStream::Nested(const NestedInfo& info, const svstring& name, Settings* settings, Progress* progress)
{
    // A package holding itself a few hundred times over costs each level's copy and stream
    // at once: the chain ends where the embedded presentations of the 97-2003 road end.
    if (m_nestingDepth >= maxNestingDepth)
        return;
    const int kind = OOXMLUtils::OptimizableType(name);
    IOptimizableStream* stream =
        NestedStreamFactory::Create(kind, info.inputFile->name(), info.outputFile->name(), settings, progress);
    if (stream == nullptr)
        return;
    m_optimizer.Nested(stream);
    stream->NestingDepth(m_nestingDepth + 1);
    m_nestedFiles[stream] = std::make_pair(info.inputFile->name(), info.outputFile->name());
    stream->Read();
}

bool OptimizableStream::Optimize(Settings* settings, Progress* progress)
{
    return m_optimizer.Optimize(settings, progress);
}

PictureCounts OptimizableStream::CountPictures() const
{
    PictureCounts counts = m_optimizer.CountPictures(m_written);
    for (const IOptimizableStream* nested : m_optimizer.NestedStreams()) {
        PictureCounts inner = nested->CountPictures();
        const auto files = m_nestedFiles.find(nested);
        if (files != m_nestedFiles.end() && !smallerThanInput(files->second.first, files->second.second)) {
            inner.unchanged += inner.optimized;
            inner.optimized = 0;
        }
        counts += inner;
    }
    return counts;
}

void OptimizableStream::Read() {}

unsigned int OptimizableStream::TotalEffort() const
{
    return m_optimizer.TotalEffort();
}

void OptimizableStream::Write() {}

int OptimizableStream::DotsPerInch()
{
    throw Exception(new StringErrorDetail(L"Method OptimizableStream::DotsPerInch() not implemented!"));
}

void OptimizableStream::UpdateRels(ZipCompression* zip)
{
    if (m_mapNewImageNames.empty())
        return;
    std::vector<svstring> names;
    zip->Open();
    // Relationship parts written or added during this write are reached too.
    zip->GetFileNamesInZip(names, true);
    for (const svstring& name : names) {
        if (OOXMLUtils::IsRelationshipPart(name))
            retargetRelationshipPart(zip, name);
    }
}

bool OptimizableStream::retargetRelationshipPart(ZipCompression* zip, const svstring& relsPath)
{
    TempFile part(true);
    DOMImpl domImpl;
    adapter::DOMDocument* document = nullptr;
    // A relationship part that cannot be read names nothing for any reader: it stays as it is.
    try {
        document = loadPart(domImpl, zip, relsPath, part);
    } catch (const svXMLGeneralException&) {
        return false;
    } catch (const ZipException&) {
        return false;
    }
    adapter::DOMNodeList* relationships =
        document->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_R, kRelationship);
    bool changed = false;
    // The length once (the loop changes attributes only): the library's live list walks the
    // document again for each length.
    const unsigned long count = relationships->getLength();
    for (unsigned long i = 0; i < count; ++i) {
        adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(relationships->item(i));
        if (element == nullptr || svstring(element->getAttribute(kTargetMode)) == kExternal)
            continue;
        const svstring raw = element->getAttribute(kTarget);
        if (raw.empty())
            continue;
        const auto renamed = m_mapNewImageNames.find(OOXMLUtils::GetTargetPath(relsPath, raw));
        if (renamed == m_mapNewImageNames.end())
            continue;
        element->setAttribute(kTarget, retargeted(raw, renamed->second).c_str());
        changed = true;
    }
    if (!changed)
        return false;

    TempFile rewritten(true);
    DOMImpl::WriteDomToFile(document, rewritten.name());
    zip->Open();
    zip->ReplaceInArchive(rewritten.name(), relsPath);
    zip->CommitAndClose();
    return true;
}

bool OptimizableStream::FlattenEO() const
{
    return m_bFlattenEO;
}

void OptimizableStream::FlattenEO(bool flatten)
{
    m_bFlattenEO = flatten;
}

bool OptimizableStream::Encrypted()
{
    return false;
}

} // namespace svtrengine
