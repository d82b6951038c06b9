/*
 * Optimizes one stand-alone JPEG file through an OptimizableImage. read copies the input into the
 * work file that the picture reads from, Optimize hands the decision to the picture, and write
 * copies the chosen result, or the untouched input, to the output path.
 */
#include "optimize/JPEG.h"

#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/Streams.h"

namespace svtrengine {


// m_workFile is declared before m_picture, so it is constructed before its address is handed to
// the picture.
JPEG::JPEG(const svstring& inputFile, const svstring& outputFile)
    : m_svstrInputFile(inputFile), m_svstrOutputFile(outputFile), m_workFile(true),
      m_picture(optfmt_JPG, &m_workFile, true, false) {
    // One use that cuts nothing away, shown on a 1 x 1 inch frame.
    m_picture.CropTarget(SVRectangle<double>(0, 0, 0, 0), SVRectangle<double>(0, 0, 1, 1));
}

JPEG::~JPEG() {}

bool JPEG::read() {
    try {
        FileInputStream in(m_svstrInputFile);
        TempFileOutputStream out(&m_workFile);
        copyBytes(in, out);
        out.close();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool JPEG::Optimize(Settings* settings, Progress* progress, IOptimizableImage::STATUS* pStatus) {
    return m_picture.Optimize(settings, progress, pStatus);
}

bool JPEG::Optimized() const {
    return m_picture.Optimized();
}

svstring JPEG::writtenFile() const {
    if (!m_picture.Optimized() || m_picture.OptimizedFormat() != optfmt_PNG)
        return m_svstrOutputFile;
    const svstring::size_type slash = m_svstrOutputFile.rfind(L'/');
    const svstring::size_type nameStart = slash == svstring::npos ? 0 : slash + 1;
    // For example, out/photo.jpg gives out/photo.png, dir.v2/file gives dir.v2/file.png, and
    // .hidden gives .hidden.png.
    svstring::size_type dot = m_svstrOutputFile.rfind(L'.');
    if (dot == svstring::npos || dot < nameStart || dot == nameStart)
        dot = m_svstrOutputFile.size();  // no extension (a leading dot names, not extends)
    return m_svstrOutputFile.substr(0, dot) + L".png";
}

bool JPEG::write() {
    try {
        const svstring target = writtenFile();
        if (sameFile(m_svstrInputFile, target))
            return false;
        const svstring source = m_picture.Optimized() ? m_picture.OptimizedImage()->name() : m_svstrInputFile;
        copyFileSafely(source, target);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace svtrengine
