// Compound files the Word tests write and read back through the storage layer.
#pragma once

#include "TestSupport.h"

#include "foundation/svstring.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace doctest {

inline svstring wide(const std::string& s) { return svstring(s.begin(), s.end()); }

// Writes a compound file holding the given streams at its root.
inline void buildCompoundFile(const std::string& path,
                              const std::vector<std::pair<svstring, std::vector<unsigned char>>>& streams)
{
    svtrengine::OLEStorage storage;
    storage.create(wide(path));
    for (const auto& s : streams) {
        svtrengine::OLEStream stream;
        ASSERT_TRUE(stream.create(storage, s.first));
        stream.write(s.second.data(), static_cast<unsigned int>(s.second.size()));
        stream.close();
    }
    storage.commit();
}

// The bytes of a root stream of a compound file; std::runtime_error when it has none.
inline std::vector<unsigned char> streamOf(const std::string& path, const svstring& name)
{
    svtrengine::OLEStorage storage;
    storage.open(wide(path));
    svtrengine::OLEStream stream;
    if (!stream.open(storage, name))
        throw std::runtime_error("no stream");
    std::vector<unsigned char> out(stream.size());
    if (!out.empty())
        stream.read(out.data(), static_cast<unsigned int>(out.size()));
    return out;
}

// Runs python3-olefile over a copy: replaces one stream ("1Table", "ObjectPool/_1/Data") by
// bytes of the same size, which the Python statements given make from the bytearray b.
inline void patchCopy(const std::string& path, const std::string& stream, const std::string& pythonBytes)
{
    const std::string script = "import olefile,sys\n"
                               "o=olefile.OleFileIO(sys.argv[1],write_mode=True)\n"
                               "s=sys.argv[2].split('/')\n"
                               "b=bytearray(o.openstream(s).read())\n" +
                               pythonBytes +
                               "\no.write_stream(s,bytes(b))\no.close()\n";
    const std::string file = path + ".py";
    svtrtest::writeFile(file, script);
    const auto r = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(file) + " " +
                                 svtrtest::shellQuote(path) + " " + svtrtest::shellQuote(stream) + " 2>&1");
    if (r.exitCode != 0)
        throw std::runtime_error("olefile: " + r.output);
}

inline void copyFile(const std::string& from, const std::string& to)
{
    svtrtest::writeFile(to, svtrtest::readFile(from));
}

} // namespace doctest
