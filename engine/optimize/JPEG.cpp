#include "optimize/JPEG.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"

namespace svtrengine {

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies the whole file `from` to `to`, replacing `to`: the bytes go to a new file beside
// the target, which is renamed into place only when every write and the close succeeded.
void copyWholeFile(const svstring& from, const svstring& to) {
    const std::string target = toUTF8Path(to);
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0)
        throw FileCreateException(new ErrnoErrorDetail(errno));
    ::close(fd);
    // mkstemp makes the file private; the output gets the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    try {
        if (::chmod(temp.c_str(), 0666 & ~mask) != 0)
            throw IOException(new ErrnoErrorDetail(errno));
        {
            FileInputStream in(from);
            FileOutputStream out(fromUTF8Path(temp));
            copyBytes(in, out);
            out.close();
        }
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw IOException(new ErrnoErrorDetail(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

} // namespace

JPEG::JPEG(const svstring& inputFile, const svstring& outputFile)
    : m_svstrInputFile(inputFile), m_svstrOutputFile(outputFile), m_workFile(true),
      m_picture(optfmt_JPG, &m_workFile, true, false) {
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
    svstring::size_type dot = m_svstrOutputFile.rfind(L'.');
    if (dot == svstring::npos || dot < nameStart || dot == nameStart)
        dot = m_svstrOutputFile.size();  // no extension (a leading dot names, not extends)
    return m_svstrOutputFile.substr(0, dot) + L".png";
}

bool JPEG::write() {
    try {
        const svstring target = writtenFile();
        if (sameFile(toUTF8Path(m_svstrInputFile), toUTF8Path(target)))
            return false;
        const svstring source = m_picture.Optimized() ? m_picture.OptimizedImage()->name() : m_svstrInputFile;
        copyWholeFile(source, target);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace svtrengine
