/*
 * Builds and reads back small zip packages for the optimizer tests by running Python's zipfile
 * module as a shell command, so what is checked does not depend on the engine's own zip code. The
 * readers throw std::runtime_error carrying the command's output when the script fails, which
 * stops a test that relies on them. StandInPicture's out-of-line members write to the shared log
 * that the tests inspect afterwards to see which calls the optimizer made and in what order.
 */
#include "optim_TestSupport.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"

#include <stdexcept>

namespace optimtest {

namespace {

svtrtest::CommandResult python(const std::string& script, const std::vector<std::string>& args)
{
    // The script goes in through -c and each argument is shell-quoted, so the script reads paths
    // containing spaces or quotes as sys.argv[1] and onward.
    std::string line = std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(script);
    for (const std::string& arg : args)
        line += " " + svtrtest::shellQuote(arg);
    // Stderr is merged into the output so that a Python traceback ends up in the exception
    // message.
    return svtrtest::run(line + " 2>&1");
}

} // namespace

void makePackage(const std::string& path, const Parts& parts)
{
    // The staging directory is deleted when this function returns; only the packed file at path
    // remains.
    svtrtest::ScopedTempDir staging;
    svtrtest::packParts(staging.path(), parts, path);
}

std::string typesPart(const std::string& extra)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"") + kTypesNs +
           "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           extra + "</Types>";
}

std::vector<std::string> zipNames(const std::string& path)
{
    const svtrtest::CommandResult result =
        python("import sys, zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n", {path});
    if (result.exitCode != 0)
        throw std::runtime_error("listing the package failed: " + result.output);
    std::vector<std::string> names;
    std::string::size_type start = 0;
    // Splits the listing on newlines; print ends its output with one, so every name is closed by a
    // newline. Empty pieces are skipped, so an empty archive gives an empty vector.
    for (std::string::size_type end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start)
            names.push_back(result.output.substr(start, end - start));
    }
    return names;
}

std::string zipEntry(const std::string& path, const std::string& name)
{
    svtrtest::ScopedTempDir dir;
    // The entry is written to a file rather than printed, so binary bytes come back unchanged
    // instead of passing through stdout's text handling.
    const svtrtest::CommandResult result =
        python("import sys, zipfile\nopen(sys.argv[3], 'wb').write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
               {path, name, dir.file("entry")});
    if (result.exitCode != 0)
        throw std::runtime_error("reading " + name + " failed: " + result.output);
    const std::vector<unsigned char> bytes = svtrtest::readFile(dir.file("entry"));
    return std::string(bytes.begin(), bytes.end());
}

svstring wide(const std::string& utf8)
{
    return fromUTF8Path(utf8);
}

std::string narrow(const svstring& text)
{
    return toUTF8Path(text);
}

StandInPicture::~StandInPicture()
{
    if (m_log)
        m_log->push_back(m_name + ".deleted");
    // Set here so that a test can still learn of the deletion after the stream has freed this
    // object.
    if (m_destroyed)
        *m_destroyed = true;
}

bool StandInPicture::Optimize(svtrengine::Settings*, svtrengine::Progress*, STATUS* pStatus)
{
    // The log entry records whether a status pointer was passed, for example "p1.Optimize+status".
    m_log->push_back(m_name + ".Optimize" + (pStatus ? "+status" : ""));
    // A test sets m_cancel to make this call report failure, as a cancelled optimization would.
    return !m_cancel;
}

} // namespace optimtest
