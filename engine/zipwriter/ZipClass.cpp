/*
 * Rewrites a zip package with some entries replaced by files the caller supplies. The constructor
 * extracts each entry to its own temporary file through ChilkatZip and keeps, in listing order,
 * those of a supported FileType that the decider accepts. The caller reads kept entries by index
 * with FileToOptimize, hands back replacements with OptimizedFile, and then calls Write.
 */
#include "zipwriter/ZipClass.h"

#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "package/FileType.h"
#include "package/zip/ChilkatZip.h"

#include <string>

namespace svtrengine {

ZipClass::ZipClass(const svstring& input, const svstring& output, IOptimizeSubSettings* settings,
                   IShouldOptimizeFile* decider)
    : m_svstrInput(input), m_svstrOutput(output), m_pSettings(settings), m_spZip(new ChilkatZip(input)),
      m_pDecider(decider)
{
    m_spZip->Open();
    m_spZip->GetFileNamesInZip(m_vNames);
    for (const svstring& name : m_vNames) {
        ZipInfo info;
        info.m_svstrName = name;
        // The entry is extracted before it is judged, because FileType is built from the extracted
        // file's name and the decider is given its size.
        info.m_spExtracted = std::make_shared<TempFile>(true);
        m_spZip->Extract(name, *info.m_spExtracted);
        FileType type(info.m_spExtracted->name());
        if (!type.Supported())
            continue;
        if (m_pDecider->shouldOptimize(type, info.m_spExtracted->name(), info.m_spExtracted->size(), m_pSettings))
            m_vKept.push_back(info);
    }
}

ZipClass::~ZipClass() {}

int ZipClass::CountOfOptimizableFiles() const
{
    return static_cast<int>(m_vKept.size());
}

ZipInfo& ZipClass::kept(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_vKept.size())
        throw Exception(new StringErrorDetail(L"no optimizable entry " + std::to_wstring(index)));
    return m_vKept[static_cast<std::size_t>(index)];
}

std::shared_ptr<TempFile> ZipClass::FileToOptimize(int index)
{
    return kept(index).m_spExtracted;
}

void ZipClass::OptimizedFile(int index, std::shared_ptr<TempFile> file)
{
    kept(index).m_spOptimized = file;
}

void ZipClass::Write()
{
    if (sameFile(m_svstrInput, m_svstrOutput))
        throw IOException(new StringErrorDetail(L"the output is the input: " + m_svstrOutput));
    // A fresh archive over the input: the one used for extraction is released with what it
    // held. The input itself is only read; the package is written to the output through a
    // file beside it that takes the output's place once complete.
    m_spZip.reset();
    m_spZip.reset(new ChilkatZip(m_svstrInput));
    m_spZip->Open();
    for (const ZipInfo& info : m_vKept) {
        // Kept entries with no replacement are left as the input has them.
        if (!info.m_spOptimized)
            continue;
        // The entry's modification time is read before the replacement and set back afterwards, so
        // a replaced entry keeps its old time.
        SYSTEMTIME date;
        m_spZip->GetModifiedDateTime(info.m_svstrName, &date);
        m_spZip->ReplaceInArchive(info.m_spOptimized->name(), info.m_svstrName);
        m_spZip->SetModifiedDateTime(info.m_svstrName, date);
    }
    const bool keepDates = m_pSettings->keepEntryDates();
    m_spZip->ZipTo(m_svstrOutput, keepDates);
    m_spZip->Close();
}

} // namespace svtrengine
