#include "ApiTestSupport.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "optimize/NestedStreamFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

namespace apitest {

using namespace svtrengine;

StandInScript StandInPackage::script;

namespace {

IOptimizableStream* makeStandIn(const svstring& input, const svstring& output, Settings* settings,
                                Progress* progress)
{
    return new StandInPackage(input, output, settings, progress);
}

// Writes a package of three XML parts and one 64-byte binary part (4 fixed bytes plus 60 zero
// bytes) under ppt/embeddings, all deflated, to the path given as the script's first argument.
const char* const kPackageScript = R"PY(
import sys, zipfile
ct = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
      '<Override PartName="/ppt/presentation.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
      '</Types>')
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="ppt/presentation.xml"/></Relationships>')
pres = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
        '<p:sldSz cx="9144000" cy="6858000"/></p:presentation>')
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", ct)
    z.writestr("_rels/.rels", rels)
    z.writestr("ppt/presentation.xml", pres)
    z.writestr("ppt/embeddings/oleObject1.bin", b"\xd0\xcf\x11\xe0" + bytes(60))
)PY";

// Prints the flag bits of that part's entry as a decimal number, which oleObjectFlag parses.
const char* const kFlagScript = R"PY(
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).getinfo("ppt/embeddings/oleObject1.bin").flag_bits)
)PY";

// Writes the script into a scratch folder that is removed on return and runs it with the test
// Python, quoting both paths for the shell. It returns what the command printed; a nonzero exit
// becomes a runtime_error carrying that output.
std::string runScript(const char* script, const std::string& argument)
{
    svtrtest::ScopedTempDir dir;
    const std::string file = dir.file("script.py");
    svtrtest::writeFile(file, std::string(script));
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(file) +
                                              " " + svtrtest::shellQuote(argument));
    if (r.exitCode != 0)
        throw std::runtime_error("helper script failed: " + r.output);
    return r.output;
}

} // namespace

StandInPackage::StandInPackage(const svstring& input, const svstring& output, Settings* settings,
                               Progress* progress)
    : OptimizableStreamImpl(input, output, settings, progress)
{
    script.calls.push_back("construct");
}

void StandInPackage::Read()
{
    script.calls.push_back("Read");
    if (script.readThrows)
        throw IOException(new StringErrorDetail(L"damaged package"));
}

unsigned int StandInPackage::TotalEffort() const
{
    return script.effort;
}

bool StandInPackage::Optimize(Settings*, Progress* progress)
{
    script.calls.push_back("Optimize");
    // Returns the inverse of update's answer, so a progress that cancels makes Optimize report
    // failure.
    return !progress->update(1, false);
}

void StandInPackage::Write()
{
    script.calls.push_back("Write");
    const std::string output = toUTF8Path(m_svstrOutputPath);
    // Reads the whole input, so the output is a copy of it.
    std::vector<unsigned char> bytes = svtrtest::readFile(toUTF8Path(m_svstrInputPath));
    // PartialThenThrow writes only the first half (a 4096-byte input leaves 2048 bytes) and then
    // throws, leaving a half-written output for the run to deal with.
    if (script.writeMode == StandInScript::PartialThenThrow) {
        bytes.resize(bytes.size() / 2);
        svtrtest::writeFile(output, bytes);
        throw IOException(new StringErrorDetail(L"disk full"));
    }
    // The finished copy then gets mode 0644, which the tests expect to find on the final output.
    svtrtest::writeFile(output, bytes);
    ::chmod(output.c_str(), 0644);
}

void StandInPackage::install()
{
    // Resetting the script here gives each test a clean record; the registration replaces whatever
    // constructor was in place.
    script = StandInScript();
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &makeStandIn);
}

void StandInPackage::uninstall()
{
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
}

void makePackage(const std::string& path)
{
    runScript(kPackageScript, path);
}

int oleObjectFlag(const std::string& path)
{
    // std::stoi throws if the script printed no number.
    return std::stoi(runScript(kFlagScript, path));
}

} // namespace apitest
