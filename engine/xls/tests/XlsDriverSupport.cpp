/*
 * Runs the Excel driver in the process and parses the printed output of the xls_check.py checker,
 * whose check, streams and pixels subcommands fill a Check, a Streams map and a list of pixel
 * digests. compoundFile builds a one-stream compound file that the driver or checker can then
 * open. runExcel stops early on an encrypted input or a cancelled optimize.
 */
#include "XlsDriverSupport.h"

#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"
#include "xls/Excel.h"

#include <sstream>
#include <stdexcept>

using namespace svtrengine;

namespace xlstest {

namespace {

std::string checker()
{
    return std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/xls/tests/e2e/xls_check.py");
}

// Keeps code units below 0x80 and turns every other character into '?', so L"é1" becomes "?1".
std::string narrow(const svstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

DriverRun runExcel(const std::string& input, const std::string& output, Settings& settings, Progress& progress)
{
    DriverRun run;
    try {
        Excel excel(fromUTF8Path(input), fromUTF8Path(output));
        if (excel.passwordProtected()) {
            run.outcome = DriverRun::Encrypted;
            return run;
        }
        excel.blipInfo(&progress);
        // A false result counts as cancellation, so flattened and write are skipped and this run
        // writes no output.
        if (!excel.optimize(&settings, &progress)) {
            run.outcome = DriverRun::Cancelled;
            return run;
        }
        run.flattened = excel.flattened();
        excel.write();
        run.outcome = DriverRun::Completed;
    } catch (const Exception& e) {
        run.error = narrow(e.description());
    }
    return run;
}

std::string compoundFile(const svtrtest::ScopedTempDir& tmp, const wchar_t* name, const std::vector<unsigned char>& bytes)
{
    // The name is fixed, so a second call on the same tmp targets the same path.
    const std::string path = tmp.file("book.xls");
    OLEStorage out;
    out.create(fromUTF8Path(path));
    OLEStream stream;
    if (!stream.create(out, name))
        throw std::runtime_error("cannot create the stream");
    stream.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    stream.close();
    out.commit();
    return path;
}

Check check(const std::string& file)
{
    // A nonzero exit is not thrown here but kept in status, with the whole output in report, so
    // tests can assert on files the checker rejects.
    const svtrtest::CommandResult r = svtrtest::run(checker() + " check " + svtrtest::shellQuote(file));
    Check c;
    c.status = r.exitCode;
    c.report = r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "sheet") {
            // substr(6) drops the "sheet " prefix and keeps the rest of the line as printed.
            c.sheets.push_back(line.substr(6));
        } else if (kind == "boundsheet" || kind == "extsst") {
            long long value;
            while (words >> value)
                (kind == "extsst" ? c.extsst : c.boundsheets).push_back(value);
        } else if (kind == "group") {
            words >> c.group;
        } else if (kind == "bad") {
            c.bad.push_back(line);
        }
    }
    return c;
}

Streams streams(const std::string& file)
{
    const svtrtest::CommandResult r = svtrtest::run(checker() + " streams " + svtrtest::shellQuote(file));
    if (r.exitCode != 0)
        throw std::runtime_error("xls_check.py streams: " + r.output);
    Streams out;
    std::istringstream lines(r.output);
    std::string digest, size, hex;
    while (lines >> digest >> size >> hex) {
        svstring name;
        // The third word holds two hex digits per character, so "576f" gives L"Wo"; a trailing odd
        // digit is ignored.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            name += static_cast<wchar_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        // A repeated name keeps the digest and size of its last line.
        out[name] = digest + " " + size;
    }
    return out;
}

std::vector<std::string> pixels(const std::string& file)
{
    const svtrtest::CommandResult r = svtrtest::run(checker() + " pixels " + svtrtest::shellQuote(file));
    if (r.exitCode != 0)
        throw std::runtime_error("xls_check.py pixels: " + r.output);
    std::vector<std::string> out;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line);
    return out;
}

} // namespace xlstest
