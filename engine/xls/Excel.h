// The driver of one Excel 97-2003 workbook (a compound file whose main stream is "Workbook").
// Constructing it opens and reads the workbook; the caller then asks whether it is password
// protected (an encrypted file: it goes no further), announces the work (blipInfo), optimizes
// the pictures and, with the user's consent, flattens the embedded objects (optimize), and
// writes the output compound file (write): the new "Workbook" stream, every other stream and
// storage of the input copied, the storages of flattened objects left out.
#pragma once

#include "foundation/svstring.h"
#include "storage/CompoundFile.h"

#include <memory>
#include <vector>

namespace svtrengine {

class Progress;
class Settings;
class WorkBook;

class Excel : public CompoundFile {
public:
    // Opens and reads the input. NewVersionException for a newer Office's file,
    // OldVersionException "Old version of Excel" for an Excel 5.0 or 95 file, the storage's
    // and the workbook's failures otherwise. The output path is only kept.
    Excel(const svstring& inputFile, const svstring& outputFile);
    ~Excel() override;

    bool passwordProtected() const;
    void blipInfo(Progress* progress) const;
    // Asks the flatten question once when the root holds "\001CompObj", then optimizes. False
    // when the user cancelled (nothing is flattened then).
    bool optimize(Settings* settings, Progress* progress);
    // Writes the output compound file beside the output path and renames it into place once
    // complete: the output path holds the whole file or what it held before. The input's
    // "\005DocumentSummaryInformation" is carried over unchanged. The output must not be the
    // input itself.
    void write();
    void cleanUp();

    WorkBook* workBook() const { return m_pWorkBook.get(); }
    bool flatten() const { return m_bFlatten; }
    const std::vector<svstring>& flattened() const { return m_vFlattened; }

private:
    void writeTo(const svstring& target);

    bool m_bFlatten;
    std::unique_ptr<WorkBook> m_pWorkBook;
    std::vector<svstring> m_vFlattened;
};

} // namespace svtrengine
