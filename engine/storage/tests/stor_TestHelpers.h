// Helpers of the storage tests: building compound files through the storage API and listing
// compound files with an independent reader (python3-olefile).
#pragma once

#include "TestSupport.h"
#include "storage/IStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stortest {

// One element of a compound file to build: a path of names below the root ("Storage/Stream")
// and, for a stream, its bytes. Storages are made when a path passes through them.
struct Element {
    std::wstring path;
    std::string bytes;
    bool storage = false;
};

inline std::vector<std::wstring> splitPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Opens (or creates) the storage path[0..n) below root; each opened storage is released and
// deleted by the caller through the returned list (innermost last).
inline std::vector<IStorage*> openStorages(IStorage* root, const std::vector<std::wstring>& names)
{
    std::vector<IStorage*> chain;
    IStorage* current = root;
    for (const std::wstring& name : names) {
        IStorage* next = nullptr;
        if (current->OpenStorage(name.c_str(), nullptr, 0x12, nullptr, 0, &next) != 0) {
            EXPECT_EQ(0, current->CreateStorage(name.c_str(), 0x1012, 0, 0, &next));
        }
        chain.push_back(next);
        current = next;
    }
    return chain;
}

inline void releaseAll(std::vector<IStorage*>& chain)
{
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->Release();
        delete *it;
    }
    chain.clear();
}

inline void writeStream(IStorage* storage, const std::wstring& name, const std::string& bytes)
{
    IStream* stream = nullptr;
    ASSERT_EQ(0, storage->CreateStream(name.c_str(), 0x1011, 0, 0, &stream));
    ULONG written = 0;
    ASSERT_EQ(0, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    EXPECT_EQ(bytes.size(), written);
    EXPECT_NE(0, stream->Close());
    stream->Release();
    delete stream;
}

// Writes a compound file holding the elements, through StgCreateDocfile.
inline void buildCompoundFile(const std::string& path, const std::vector<Element>& elements)
{
    IStorage* root = nullptr;
    ASSERT_EQ(0, StgCreateDocfile(path, 0x1012, 0, &root));
    for (const Element& e : elements) {
        std::vector<std::wstring> parts = splitPath(e.path);
        if (e.storage) {
            std::vector<IStorage*> chain = openStorages(root, parts);
            releaseAll(chain);
            continue;
        }
        std::wstring leaf = parts.back();
        parts.pop_back();
        std::vector<IStorage*> chain = openStorages(root, parts);
        writeStream(chain.empty() ? root : chain.back(), leaf, e.bytes);
        releaseAll(chain);
    }
    ASSERT_EQ(0, root->Release());
    delete root;
}

// Every storage and stream of a compound file as olefile sees it, one line each, sorted:
// type, path (names as JSON strings) and, for streams, size and SHA-1 of the bytes.
inline std::string oleListing(const std::string& path)
{
    static const char* script =
        "import sys, json, hashlib, olefile\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "lines = []\n"
        "for entry in ole.listdir(streams=True, storages=True):\n"
        "    kind = ole.get_type(entry)\n"
        "    name = json.dumps(entry)\n"
        "    if kind == olefile.STGTY_STREAM:\n"
        "        data = ole.openstream(entry).read()\n"
        "        lines.append('stream %s %d %s' % (name, len(data), hashlib.sha1(data).hexdigest()))\n"
        "    else:\n"
        "        lines.append('storage %s' % name)\n"
        "print('\\n'.join(sorted(lines)))\n";
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " -c " +
                                              svtrtest::shellQuote(script) + " " + svtrtest::shellQuote(path));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return r.output;
}

// Whether the stream at streamPath ("a/b") of a compound file, read by olefile, holds exactly
// the expected bytes.
inline bool oleStreamEquals(const std::string& path, const std::string& streamPath, const std::string& expected)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("expected"), expected);
    static const char* script =
        "import sys, olefile\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "got = ole.openstream(sys.argv[2]).read()\n"
        "want = open(sys.argv[3], 'rb').read()\n"
        "print('same' if got == want else 'differ: %d vs %d bytes' % (len(got), len(want)))\n";
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " -c " +
                                              svtrtest::shellQuote(script) + " " + svtrtest::shellQuote(path) +
                                              " " + svtrtest::shellQuote(streamPath) + " " +
                                              svtrtest::shellQuote(dir.file("expected")));
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_EQ("same\n", r.output) << streamPath;
    return r.output == "same\n";
}

// Deterministic bytes of a given length, different for different seeds.
inline std::string patternBytes(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

inline std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace stortest
