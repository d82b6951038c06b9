// A compound file through the storage layer (every storage and stream, read whole), then the
// property-set reader and rewriter on its "DocumentSummaryInformation" stream.
#include "FuzzSupport.h"

#include "foundation/Compatibility.h"
#include "storage/IPropertyStorage.h"
#include "storage/IStorage.h"
#include "storage/PropertySetRewrite.h"

#include <string>
#include <vector>

namespace {

// Storages nested deeper than this are not opened: walk starts at depth 0 for the root, so only
// levels 1 to 8 below it are entered.
const int kMaxDepth = 8;
// Each stream stops being read once this many bytes are counted; with the 64 KiB buffer that is at
// most 64 full reads.
const ULONG kMaxStreamBytes = 4u << 20;

// Reads every stream of the storage and recurses into its child storages, counting the bytes only
// to drive the reads.
void walk(IStorage* storage, int depth)
{
    IEnumSTATSTG* elements = nullptr;
    if (storage->EnumElements(0, nullptr, 0, &elements) != 0 || elements == nullptr)
        return;
    STATSTG stat = {};
    while (elements->Next(1, &stat, nullptr) == 0) {
        // The enumerator's name is copied and freed before any skip, so an entry without a name
        // leaks nothing and is passed over as empty.
        const std::wstring name = stat.pwcsName ? std::wstring(stat.pwcsName) : std::wstring();
        delete[] stat.pwcsName;
        if (name.empty())
            continue;
        // A storage at the depth limit falls through both branches and is ignored along with its
        // contents.
        if (stat.type == STGTY_STORAGE && depth < kMaxDepth) {
            IStorage* child = nullptr;
            if (storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child) == 0 &&
                child != nullptr) {
                walk(child, depth + 1);
                child->Release();
                delete child;
            }
        } else if (stat.type == STGTY_STREAM) {
            IStream* stream = nullptr;
            if (storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == 0 &&
                stream != nullptr) {
                std::vector<unsigned char> buffer(64 << 10);
                ULONG read = 0, total = 0;
                // Reading ends on a failed call, a zero-byte read or the cap, whichever comes
                // first.
                while (total < kMaxStreamBytes && stream->Read(buffer.data(), ULONG(buffer.size()), &read) == 0 &&
                       read != 0)
                    total += read;
                stream->Release();
                delete stream;
            }
        }
    }
    delete elements;
}

// Reads three properties from each of two sections, then feeds the "DocumentSummaryInformation"
// stream's bytes to the rewriter.
void properties(IStorage* root)
{
    IPropertySetStorage sets(root, nullptr);
    static const wchar_t* const names[] = {L"_PID_LINKBASE", L"Sveltra"};
    // Two specs name properties by string and one by number, so ReadMultiple takes both kinds of
    // lookup.
    PROPSPEC specs[3];
    specs[0].ulKind = PRSPEC_LPWSTR;
    specs[0].lpwstr = const_cast<wchar_t*>(names[0]);
    specs[1].ulKind = PRSPEC_LPWSTR;
    specs[1].lpwstr = const_cast<wchar_t*>(names[1]);
    specs[2].ulKind = PRSPEC_PROPID;
    specs[2].propid = 2;
    const FMTID* const sections[] = {&FMTID_UserDefinedProperties, &FMTID_DocSummaryInformation};
    for (const FMTID* fmtid : sections) {
        IPropertyStorage* storage = nullptr;
        if (sets.Open(*fmtid, STGM_READ | STGM_SHARE_EXCLUSIVE, &storage) != 0 || storage == nullptr)
            continue;
        PROPVARIANT values[3];
        for (PROPVARIANT& v : values)
            PropVariantInit(&v);
        storage->ReadMultiple(3, specs, values);
        // Only the string and blob results are freed here; other variant types hold nothing to
        // free.
        for (PROPVARIANT& v : values) {
            if (v.vt == VT_LPSTR)
                delete[] v.pszVal;
            else if (v.vt == VT_BLOB)
                delete[] v.blob.pBlobData;
        }
        delete storage;
    }

    // The rewriter works on the stream's bytes.
    IStream* stream = nullptr;
    if (root->OpenStream(DOC_SUMMARY_STREAM_NAME, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != 0 ||
        stream == nullptr)
        return;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> buffer(64 << 10);
    ULONG read = 0;
    // The stream is gathered whole in memory up to the same cap, growing by each read's length.
    while (bytes.size() < kMaxStreamBytes && stream->Read(buffer.data(), ULONG(buffer.size()), &read) == 0 && read != 0)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + read);
    stream->Release();
    delete stream;
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPSTR;
    char text[] = "fuzz";
    value.pszVal = text;
    std::vector<unsigned char> output;
    ULONG valueOffset = 0;
    WORD codePage = 0;
    // Only the second spec ("Sveltra") is rewritten, with the value "fuzz"; the output, offset and
    // code page are discarded.
    PropertySetRewrite::RewriteDocSummaryStream(bytes, 1, &specs[1], &value, output, valueOffset, codePage);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    svtrfuzz::InputFile input(data, size);
    std::string path;
    try {
        // A path that cannot be converted ends the run before any storage is opened.
        path = ::toUTF8Path(input.path());
    } catch (...) {
        return 0;
    }
    IStorage* root = nullptr;
    if (StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) != 0 || root == nullptr)
        return 0;
    walk(root, 0);
    // The property readers run on the same root after the walk has closed every child it opened.
    properties(root);
    root->Release();
    delete root;
    return 0;
}
