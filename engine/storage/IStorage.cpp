/*
 * Gives the Windows structured-storage calls a body on libgsf compound files. An input storage
 * wraps a memory-mapped file opened with gsf_infile_msole_new, and its sub-storages and streams
 * hold their own libgsf references. An output storage collects a tree of OutputNode elements in
 * memory: new streams spool their bytes into SpoolBuffer, and elements copied from an input file
 * keep only a libgsf reference until the file is written. Sub-storages and streams of an output
 * share the root's OutputFile, and only Release of the root IStorage writes the tree and closes
 * the file, so every element must be in place before that call.
 */
#include "storage/IStorage.h"

#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "storage/ElementName.h"
#include "storage/IPropertyStorage.h"
#include "storage/LibraryLog.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svtrengine {

namespace {
bool g_storageLibraryStarted = false;
}

// Runs only once per start: a second call does nothing until shutdownStorageLibrary clears the
// flag.
void initStorageLibrary()
{
    if (!g_storageLibraryStarted) {
        // Before libgsf's first word: its warnings about damaged files belong to the engine.
        routeLibraryLogging();
        gsf_init();
        g_storageLibraryStarted = true;
    }
}

bool storageLibraryStarted()
{
    return g_storageLibraryStarted;
}

void shutdownStorageLibrary()
{
    if (g_storageLibraryStarted) {
        gsf_shutdown();
        g_storageLibraryStarted = false;
    }
}

namespace storage_detail {

// The bytes of a stream written into an output storage: in memory while small, then in an
// unnamed file of the process's private temporary directory.
struct SpoolBuffer {
    // 8u << 20 is 8 MiB. A buffer whose end would pass this moves into a file before the write.
    static const std::size_t kMemoryLimit = 8u << 20;

    std::vector<unsigned char> memory;
    FILE* file = nullptr;
    std::uint64_t size = 0;

    SpoolBuffer() = default;
    SpoolBuffer(const SpoolBuffer&) = delete;
    SpoolBuffer& operator=(const SpoolBuffer&) = delete;
    ~SpoolBuffer()
    {
        if (file)
            std::fclose(file);
    }

    // Moves the bytes into a file that is unlinked right after it is opened, so it has no name and
    // vanishes when fclose runs in the destructor. On success the vector's memory is released by
    // the swap, and all later reads and writes go to the file.
    bool spill()
    {
        wchar_t name[1024];
        if (GetTempFileName(nullptr, nullptr, 0, name) == 0)
            return false;
        std::string path;
        try {
            path = toUTF8Path(name);
        } catch (const Exception&) {
            return false;
        }
        // O_EXCL with mode 0600 opens only a file that does not already exist, readable by this
        // user alone.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::unlink(path.c_str());
        FILE* f = fdopen(fd, "w+b");
        if (!f) {
            ::close(fd);
            return false;
        }
        if (!memory.empty() && std::fwrite(memory.data(), 1, memory.size(), f) != memory.size()) {
            std::fclose(f);
            return false;
        }
        file = f;
        std::vector<unsigned char>().swap(memory);
        return true;
    }

    // Writes n bytes at position and grows the buffer. In memory the vector is zero-filled up to
    // the end first, so a write past the end leaves zeros in the gap. Example: an empty buffer
    // written with 4 bytes at 10 becomes 14 bytes, the first 10 zero.
    bool writeAt(std::uint64_t position, const unsigned char* data, std::size_t n)
    {
        if (n == 0)
            return true;
        // An end that wraps around the 64-bit range is refused before anything is touched.
        std::uint64_t end = position + n;
        if (end < position)
            return false;
        // The spill happens before the write that would pass the limit, so memory never holds more
        // than kMemoryLimit bytes.
        if (!file && end > kMemoryLimit && !spill())
            return false;
        if (file) {
            if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
                return false;
            if (std::fwrite(data, 1, n, file) != n)
                return false;
        } else {
            if (memory.size() < end)
                memory.resize(static_cast<std::size_t>(end), 0);
            std::memcpy(memory.data() + position, data, n);
        }
        size = std::max(size, end);
        return true;
    }

    // Zero bytes up to position (a write position moved past the end).
    bool extendTo(std::uint64_t position)
    {
        // Example: size 10 and position 5000 write 4096 zero bytes, then 894. Each writeAt raises
        // size until the loop stops.
        static const unsigned char zeros[4096] = {};
        while (size < position) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, position - size));
            if (!writeAt(size, zeros, n))
                return false;
        }
        return true;
    }

    // Refuses any range past size, so readAt never reads bytes that were not written.
    bool readAt(std::uint64_t position, unsigned char* out, std::size_t n) const
    {
        if (position + n > size)
            return false;
        if (file) {
            if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
                return false;
            return std::fread(out, 1, n, file) == n;
        }
        std::memcpy(out, memory.data() + position, n);
        return true;
    }
};

// One element of an output storage: a stream written through an IStream, an element copied
// from an input file (copied when the file is written), or a storage with its children.
struct OutputNode {
    std::string name;
    bool isStorage = false;
    // The destructor drops this reference. A node holds either a source, spooled data, or (for a
    // storage with no source) explicit children.
    GsfInput* source = nullptr;  // copied element, one reference
    std::unique_ptr<SpoolBuffer> data;
    std::vector<std::shared_ptr<OutputNode>> children;
    bool hasClassId = false;
    guint8 classId[16] = {};

    OutputNode() = default;
    OutputNode(const OutputNode&) = delete;
    OutputNode& operator=(const OutputNode&) = delete;
    ~OutputNode()
    {
        if (source)
            g_object_unref(source);
    }
};

struct OutputFile {
    std::string path;
    FILE* file = nullptr;
    std::shared_ptr<OutputNode> root;
};

namespace {

// Storages are told from streams by being a GsfInfile whose child count is not negative.
bool isStorageInput(GsfInput* input)
{
    return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

// True when the root entry of the compound file names siblings. The root has none in a sound
// file; libgsf reads the entries such links lead to as entries without a parent, never lists
// them and never frees them (each open of such a file loses memory). Only the root entry is
// looked at: a header or directory libgsf cannot read at all is left for libgsf to refuse.
bool rootEntryHasSiblings(GsfInput* input)
{
    // Offsets of the 512-byte header and the 128-byte directory entry: 0x1E holds the sector
    // shift, 0x30 the first directory sector, and 0x44 and 0x48 the left and right sibling of the
    // entry.
    const unsigned kHeaderSize = 512, kEntrySize = 128, kLeftSibling = 0x44, kRightSibling = 0x48;
    const guint32 kNoStream = 0xFFFFFFFF;
    const gsf_off_t size = gsf_input_size(input);
    if (size < gsf_off_t(kHeaderSize) || gsf_input_seek(input, 0, G_SEEK_SET))
        return false;
    const guint8* header = gsf_input_read(input, kHeaderSize, nullptr);
    if (!header)
        return false;
    const unsigned shift = le16(header + 0x1E);
    const guint32 directoryStart = le32(header + 0x30);
    // Shifts outside 6..30 are left for libgsf to judge; the shift must also stay below 31 so the
    // sector sums stay in range.
    if (shift < 6 || shift >= 31)
        return false;
    // The header fills the first sector; sector n follows at (n + 1) sectors.
    const uint64_t sectorSize = uint64_t(1) << shift;
    // Example: shift 9 (512-byte sectors) and directory start 1 put the root entry at 512 + 512 =
    // 1024. Shift 12 puts sector 0 at 4096, because the header then takes a whole 4096-byte
    // sector.
    const uint64_t entry = std::max<uint64_t>(kHeaderSize, sectorSize) + (uint64_t(directoryStart) << shift);
    if (entry + kEntrySize > uint64_t(size) || gsf_input_seek(input, gsf_off_t(entry), G_SEEK_SET))
        return false;
    const guint8* root = gsf_input_read(input, kEntrySize, nullptr);
    const bool siblings = root && (le32(root + kLeftSibling) != kNoStream || le32(root + kRightSibling) != kNoStream);
    // The input is put back at its start before libgsf reads it.
    gsf_input_seek(input, 0, G_SEEK_SET);
    return siblings;
}

bool readClassId(GsfInput* input, guint8* classId)
{
    return GSF_IS_INFILE_MSOLE(input) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), classId);
}

// The child of an input storage that name denotes, with the name it is stored under; null
// when there is none. A child spelled exactly so is taken first (a damaged file may hold two
// names that differ in case alone); otherwise the first whose name compares equal.
GsfInput* inputChild(GsfInfile* infile, const std::string& name, std::string& storedName)
{
    // A child found by exact name is stored under the spelling that asked for it, which equals its
    // stored name.
    if (GsfInput* exact = gsf_infile_child_by_name(infile, name.c_str())) {
        storedName = name;
        return exact;
    }
    const int n = gsf_infile_num_children(infile);
    for (int i = 0; i < n; ++i) {
        const char* childName = gsf_infile_name_by_index(infile, i);
        // The first child that matches decides the result. If libgsf cannot open that child, the
        // result is null and later matches are not tried.
        if (childName && sameElementName(childName, name)) {
            GsfInput* child = gsf_infile_child_by_index(infile, i);
            if (child)
                storedName = childName;
            return child;
        }
    }
    return nullptr;
}

// A node for a child of an input file; takes over the reference to child.
std::shared_ptr<OutputNode> nodeFromInput(GsfInput* child, const std::string& name)
{
    auto node = std::make_shared<OutputNode>();
    node->name = name;
    node->isStorage = isStorageInput(child);
    node->source = child;
    if (node->isStorage)
        node->hasClassId = readClassId(child, node->classId);
    return node;
}

// Turns a copied storage into explicit children, so that they can be changed one by one.
void expand(OutputNode& node)
{
    if (!node.isStorage || !node.source)
        return;
    GsfInfile* infile = GSF_INFILE(node.source);
    int n = gsf_infile_num_children(infile);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        const char* childName = gsf_infile_name_by_index(infile, i);
        if (!child || !childName) {
            if (child)
                g_object_unref(child);
            continue;
        }
        node.children.push_back(nodeFromInput(child, childName));
    }
    g_object_unref(node.source);
    node.source = nullptr;
}

std::shared_ptr<OutputNode> findChild(OutputNode& parent, const std::string& name)
{
    expand(parent);
    for (auto& child : parent.children)
        if (sameElementName(child->name, name))
            return child;
    return nullptr;
}

void putChild(OutputNode& parent, std::shared_ptr<OutputNode> node)
{
    expand(parent);
    for (auto& child : parent.children) {
        if (sameElementName(child->name, node->name)) {
            // A replacement takes the old element's place, so the order in which children are
            // written stays the same.
            child = std::move(node);
            return;
        }
    }
    parent.children.push_back(std::move(node));
}

// A new, empty stream or storage under parent, in place of any element of the same name.
std::shared_ptr<OutputNode> putNewChild(OutputNode& parent, const std::string& name, bool isStorage)
{
    auto node = std::make_shared<OutputNode>();
    node->name = name;
    node->isStorage = isStorage;
    // Only streams get a SpoolBuffer; a new storage starts with no children and no source.
    if (!isStorage)
        node->data.reset(new SpoolBuffer);
    putChild(parent, node);
    return node;
}

bool removeChild(OutputNode& parent, const std::string& name)
{
    expand(parent);
    for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
        if (sameElementName((*it)->name, name)) {
            parent.children.erase(it);
            return true;
        }
    }
    return false;
}

const std::size_t kCopyChunk = 64 * 1024;

// Copies from the start whatever the input's current position is, in 64 KiB pieces; gsf_input_read
// fails on a short read, which ends the copy with false.
bool copyInputData(GsfInput* input, GsfOutput* out)
{
    if (gsf_input_seek(input, 0, G_SEEK_SET))
        return false;
    gsf_off_t remaining = gsf_input_size(input);
    std::vector<guint8> buffer(kCopyChunk);
    while (remaining > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<gsf_off_t>(remaining, kCopyChunk));
        if (!gsf_input_read(input, n, buffer.data()))
            return false;
        if (!gsf_output_write(out, n, buffer.data()))
            return false;
        remaining -= n;
    }
    return true;
}

bool copySpoolData(const SpoolBuffer& data, GsfOutput* out)
{
    std::vector<guint8> buffer(kCopyChunk);
    for (std::uint64_t position = 0; position < data.size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(data.size - position, kCopyChunk));
        if (!data.readAt(position, buffer.data(), n))
            return false;
        if (!gsf_output_write(out, n, buffer.data()))
            return false;
        position += n;
    }
    return true;
}

bool writeInputElement(GsfOutfile* parent, GsfInput* input, const char* name);

// Children of an input storage, each written whole before the next begins.
bool writeInputChildren(GsfOutfile* out, GsfInfile* infile)
{
    bool ok = true;
    int n = gsf_infile_num_children(infile);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        const char* name = gsf_infile_name_by_index(infile, i);
        if (!child || !name) {
            if (child)
                g_object_unref(child);
            ok = false;
            continue;
        }
        // The element is written first and its result is then combined with ok, so a failure does
        // not skip the siblings that follow; the result only records it.
        ok = writeInputElement(out, child, name) && ok;
        g_object_unref(child);
    }
    return ok;
}

bool writeInputElement(GsfOutfile* parent, GsfInput* input, const char* name)
{
    bool storage = isStorageInput(input);
    GsfOutput* out = gsf_outfile_new_child(parent, name, storage);
    if (!out)
        return false;
    bool ok;
    if (storage) {
        guint8 classId[16];
        if (readClassId(input, classId) && GSF_IS_OUTFILE_MSOLE(out))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), classId);
        ok = writeInputChildren(GSF_OUTFILE(out), GSF_INFILE(input));
    } else {
        ok = copyInputData(input, out);
    }
    ok = gsf_output_close(out) && ok;
    g_object_unref(out);
    return ok;
}

bool writeNode(GsfOutfile* parent, const OutputNode& node);

// A storage that was never expanded is copied straight from its input file.
bool writeNodeChildren(GsfOutfile* out, const OutputNode& node)
{
    if (node.source)
        return writeInputChildren(out, GSF_INFILE(node.source));
    bool ok = true;
    for (const auto& child : node.children)
        ok = writeNode(out, *child) && ok;
    return ok;
}

bool writeNode(GsfOutfile* parent, const OutputNode& node)
{
    // A stream node with neither source nor data becomes an empty stream.
    GsfOutput* out = gsf_outfile_new_child(parent, node.name.c_str(), node.isStorage);
    if (!out)
        return false;
    bool ok = true;
    if (node.isStorage) {
        if (node.hasClassId && GSF_IS_OUTFILE_MSOLE(out))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), node.classId);
        ok = writeNodeChildren(GSF_OUTFILE(out), node);
    } else if (node.source) {
        ok = copyInputData(node.source, out);
    } else if (node.data) {
        ok = copySpoolData(*node.data, out);
    }
    ok = gsf_output_close(out) && ok;
    g_object_unref(out);
    return ok;
}

// Writes the collected tree as a compound file into the open C file and closes it. Every step
// is checked: a failure anywhere (a full disk shows only when the file is flushed) is false.
bool writeOutputFile(OutputFile& output)
{
    FILE* file = output.file;
    // The file is taken out of the OutputFile first, so the Release of the root writes the file no
    // more than once, even when writing fails.
    output.file = nullptr;
    bool ok = true;
    // The last argument keeps the C file open after libgsf closes its sink, so the flush and
    // fclose below can still report errors.
    GsfOutput* sink = gsf_output_stdio_new_FILE(output.path.c_str(), file, TRUE);
    if (!sink) {
        std::fclose(file);
        return false;
    }
    GsfOutfile* outfile = gsf_outfile_msole_new(sink);
    if (!outfile) {
        ok = false;
    } else {
        const OutputNode& root = *output.root;
        if (root.hasClassId)
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile), root.classId);
        ok = writeNodeChildren(outfile, root) && ok;
        // Closing the outfile is what writes the directory and allocation tables, so its result
        // counts as well.
        ok = gsf_output_close(GSF_OUTPUT(outfile)) && ok;
        g_object_unref(outfile);
    }
    if (!gsf_output_is_closed(sink))
        ok = gsf_output_close(sink) && ok;
    if (gsf_output_error(sink))
        ok = false;
    g_object_unref(sink);
    if (std::fflush(file) != 0 || std::ferror(file))
        ok = false;
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

bool toName(const wchar_t* name, std::string& out)
{
    if (!name)
        return false;
    try {
        out = toUTF8Path(name);
    } catch (const Exception&) {
        return false;
    }
    // A name that converts to an empty string is refused.
    return !out.empty();
}

// The UTF-8 form of a file path (none is the empty path); false when it has none, and then
// *storage, when given, is cleared.
bool toFilePath(const wchar_t* path, std::string& out, IStorage** storage)
{
    try {
        out = toUTF8Path(path ? path : L"");
        return true;
    } catch (const Exception&) {
        if (storage)
            *storage = nullptr;
        return false;
    }
}

// The new storage belongs to the caller. On failure it is deleted, and *storage is set to null.
int openStorageFile(std::string path, StorageMode mode, IStorage** storage)
{
    if (!storage)
        return 1;
    IStorage* created = new IStorage(std::move(path), mode);
    if (created->Init() != 0) {
        delete created;
        *storage = nullptr;
        return 1;
    }
    *storage = created;
    return 0;
}

} // namespace
} // namespace storage_detail
} // namespace svtrengine

using namespace svtrengine;
using namespace svtrengine::storage_detail;

// ---- IStorage -----------------------------------------------------------------------------

IStorage::IStorage(std::string path, StorageMode mode)
    : m_infile(nullptr), m_source(nullptr), m_path(std::move(path)), m_mode(mode), m_isRoot(true)
{
}

// A sub-storage of an input file. The constructor takes over the reference to source; OpenStorage
// sets m_infile with a second reference.
IStorage::IStorage(std::string path, GsfInput* source, StorageMode mode)
    : m_infile(nullptr), m_source(source), m_path(std::move(path)), m_mode(mode), m_isRoot(true)
{
}

// A child of an output storage. m_isRoot is false, so its Release only drops its shares and never
// writes the file.
IStorage::IStorage(std::string path, std::shared_ptr<OutputFile> file, std::shared_ptr<OutputNode> node)
    : m_infile(nullptr),
      m_source(nullptr),
      m_path(std::move(path)),
      m_mode(STORAGE_MODE_OUTPUT),
      m_outputFile(std::move(file)),
      m_outputNode(std::move(node)),
      m_isRoot(false)
{
}

IStorage::~IStorage()
{
    // Release clears every handle, so an explicit Release followed by destruction does no further
    // work.
    Release();
}

int IStorage::Init()
{
    initStorageLibrary();
    switch (m_mode) {
    case STORAGE_MODE_INPUT:
        return openInput();
    case STORAGE_MODE_OUTPUT:
        return openOutput();
    }
    return 1;
}

int IStorage::openInput()
{
    GError* error = nullptr;
    GsfInput* input = gsf_input_mmap_new(m_path.c_str(), &error);
    if (!input) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", m_path.c_str(),
              error ? error->message : "unknown");
        if (error)
            g_error_free(error);
        return 1;
    }
    // Checked before libgsf parses the directory, so a file with siblings on its root entry is
    // never handed to gsf_infile_msole_new.
    if (rootEntryHasSiblings(input)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: the root entry of the directory has siblings",
              m_path.c_str());
        g_object_unref(input);
        return 1;
    }
    GsfInfile* infile = gsf_infile_msole_new(input, &error);
    if (error)
        g_error_free(error);
    if (!infile) {
        g_object_unref(input);
        m_source = nullptr;
        return 1;
    }
    // m_source and m_infile each hold their own reference, and Release drops both.
    m_source = input;
    m_infile = infile;
    return 0;
}

int IStorage::openOutput()
{
    // Mode "wb" creates the file or truncates it to zero at once. The compound file itself is
    // written only at Release of this root.
    FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", m_path.c_str(), "dwssage");
        return 1;
    }
    m_outputFile = std::make_shared<OutputFile>();
    m_outputFile->path = m_path;
    m_outputFile->file = file;
    m_outputFile->root = std::make_shared<OutputNode>();
    m_outputFile->root->isStorage = true;
    m_outputNode = m_outputFile->root;
    m_isRoot = true;
    return 0;
}

int IStorage::OpenStorage(const wchar_t* name, IStorage*, DWORD, SNB, DWORD, IStorage** storage)
{
    std::string utf8;
    if (!storage || !toName(name, utf8))
        return 1;
    if (isOutput()) {
        // The sub-storage shares this node and file, so what is added under it appears in the file
        // written by the root.
        std::shared_ptr<OutputNode> node = findChild(*m_outputNode, utf8);
        if (!node || !node->isStorage)
            return 1;
        *storage = new IStorage(m_path, m_outputFile, node);
        return 0;
    }
    if (!m_infile)
        return 1;
    std::string stored;
    GsfInput* child = inputChild(m_infile, utf8, stored);
    if (!child)
        return 1;
    // The sub IStorage takes over child's reference. An extra reference goes to m_infile only when
    // child is a storage; when it names a stream, the sub-storage has no m_infile, and its
    // OpenStream, OpenStorage, EnumElements and CopyTo fail or list nothing.
    IStorage* sub = new IStorage(m_path, child, STORAGE_MODE_INPUT);
    if (isStorageInput(child)) {
        g_object_ref(child);
        sub->m_infile = GSF_INFILE(child);
    }
    *storage = sub;
    return 0;
}

int IStorage::OpenStream(const wchar_t* name, void*, DWORD, DWORD, IStream** stream)
{
    std::string utf8;
    // Streams are read only from input storages; an output storage has no readable streams.
    if (!stream || isOutput() || !m_infile || !toName(name, utf8))
        return 1;
    std::string stored;
    GsfInput* child = inputChild(m_infile, utf8, stored);
    if (!child)
        return 1;
    if (isStorageInput(child)) {
        g_object_unref(child);
        return 1;
    }
    *stream = new IStream(child, stored);
    return 0;
}

int IStorage::CreateStream(const wchar_t* name, DWORD, DWORD, DWORD, IStream** stream)
{
    std::string utf8;
    if (!stream || !isOutput() || !m_outputFile || !toName(name, utf8))
        return 1;
    *stream = new IStream(putNewChild(*m_outputNode, utf8, false), utf8, this);
    return 0;
}

int IStorage::CreateStorage(const wchar_t* name, DWORD, DWORD, DWORD, IStorage** storage)
{
    std::string utf8;
    if (!storage || !isOutput() || !m_outputFile || !toName(name, utf8))
        return 1;
    *storage = new IStorage(m_path, m_outputFile, putNewChild(*m_outputNode, utf8, true));
    return 0;
}

int IStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** enumerator)
{
    if (!enumerator)
        return 1;
    std::vector<std::pair<std::string, DWORD>> entries;
    if (isOutput()) {
        // Expanding first makes a copied storage list its own children.
        expand(*m_outputNode);
        for (const auto& child : m_outputNode->children)
            entries.emplace_back(child->name, child->isStorage ? STGTY_STORAGE : STGTY_STREAM);
    } else if (m_infile) {
        int n = gsf_infile_num_children(m_infile);
        for (int i = 0; i < n; ++i) {
            const char* childName = gsf_infile_name_by_index(m_infile, i);
            GsfInput* child = gsf_infile_child_by_index(m_infile, i);
            // Children that libgsf cannot name or open are left out of the list.
            if (childName && child)
                entries.emplace_back(childName, isStorageInput(child) ? STGTY_STORAGE : STGTY_STREAM);
            if (child)
                g_object_unref(child);
        }
    }
    *enumerator = new IEnumSTATSTG(std::move(entries));
    return 0;
}

int IStorage::MoveElementTo(const wchar_t* name, IStorage* destination, const wchar_t*, DWORD flags)
{
    std::string utf8;
    // Only copying is supported, and only from an input storage into an output storage.
    if (flags != STGMOVE_COPY || !destination || !destination->isOutput() || !destination->m_outputFile ||
        !toName(name, utf8))
        return 1;
    if (isOutput())
        return 1;
    if (!m_infile)
        return 1;
    // The copy keeps the name the element is stored under, whatever spelling asked for it.
    std::string stored;
    GsfInput* child = inputChild(m_infile, utf8, stored);
    if (!child)
        return 1;
    // Only a reference is taken here; the element's bytes are read from the input file when the
    // destination's root is written. A same-named element in the destination is replaced.
    putChild(*destination->m_outputNode, nodeFromInput(child, stored));
    return 0;
}

int IStorage::CopyTo(DWORD, const IID*, SNB, IStorage* destination)
{
    if (!destination || !destination->isOutput() || !destination->m_outputFile || isOutput() || !m_infile)
        return 1;
    OutputNode& target = *destination->m_outputNode;
    guint8 classId[16];
    // The class identifier of this storage goes onto the destination, and each child is then
    // copied by reference as in MoveElementTo.
    if (readClassId(GSF_INPUT(m_infile), classId)) {
        target.hasClassId = true;
        std::memcpy(target.classId, classId, sizeof classId);
    }
    int n = gsf_infile_num_children(m_infile);
    for (int i = 0; i < n; ++i) {
        const char* childName = gsf_infile_name_by_index(m_infile, i);
        GsfInput* child = gsf_infile_child_by_index(m_infile, i);
        if (!child || !childName) {
            if (child)
                g_object_unref(child);
            // Children placed before an unreadable one stay in the destination.
            return 1;
        }
        putChild(target, nodeFromInput(child, childName));
    }
    return 0;
}

int IStorage::DestroyElement(const wchar_t* name)
{
    std::string utf8;
    if (!isOutput() || !m_outputFile || !toName(name, utf8))
        return 1;
    return removeChild(*m_outputNode, utf8) ? 0 : 1;
}

// Nothing is kept to commit: an output's bytes reach the file only through Release of the root
// IStorage.
int IStorage::Commit(DWORD)
{
    return 0;
}

int IStorage::Release()
{
    int result = 0;
    if (m_source) {
        g_object_unref(m_source);
        m_source = nullptr;
    }
    if (m_infile) {
        g_object_unref(m_infile);
        m_infile = nullptr;
    }
    // Only the root holding an unwritten file writes it. The tree is dropped afterwards, even on
    // failure, which returns 1.
    if (m_outputFile && m_isRoot && m_outputFile->file) {
        if (!writeOutputFile(*m_outputFile))
            result = 1;
        m_outputFile->root.reset();
    }
    m_outputFile.reset();
    m_outputNode.reset();
    return result;
}

std::string IStorage::GetName() const
{
    return m_path;
}

int IStorage::QueryInterface(REFIID iid, void** object)
{
    if (!object || !IsEqualGUID(iid, IID_IPropertySetStorage))
        return 1;
    *object = new IPropertySetStorage(this, nullptr);
    return 0;
}

int IStorage::RenameElement(const wchar_t*, const wchar_t*) { return 1; }
int IStorage::Revert() { return 1; }
int IStorage::SetClass(REFCLSID) { return 1; }
int IStorage::SetElementTimes(const wchar_t*, const FILETIME*, const FILETIME*, const FILETIME*) { return 1; }
int IStorage::SetStateBits(DWORD, DWORD) { return 1; }
int IStorage::Stat(STATSTG*, DWORD) { return 1; }

// ---- IStream ------------------------------------------------------------------------------

IStream::IStream(GsfInput* input, std::string name)
    : m_input(input), m_owner(nullptr), m_name(std::move(name)), m_writePosition(0), m_closed(false)
{
}

IStream::IStream(std::shared_ptr<OutputNode> node, std::string name, IStorage* owner)
    : m_input(nullptr), m_output(std::move(node)), m_owner(owner), m_name(std::move(name)), m_writePosition(0),
      m_closed(false)
{
}

IStream::~IStream()
{
    Release();
}

// Reads all count bytes or none: when fewer remain, *read stays 0 and the result is still 0, so
// callers must check *read. Output streams cannot be read (1).
int IStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    if (!m_input)
        return 1;
    if (count == 0)
        return 0;
    if (!gsf_input_read(m_input, count, static_cast<guint8*>(buffer)))
        return 0;
    if (read)
        *read = count;
    return 0;
}

int IStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    // Writes are refused on input streams and after Close.
    if (!m_output || !m_output->data || m_closed)
        return 1;
    SpoolBuffer& data = *m_output->data;
    // A position moved past the end by Seek is filled with zeros first. Example: a 100-byte stream
    // sought to 120 gets zeros at 100..119 before the new bytes.
    if (!data.extendTo(m_writePosition))
        return 1;
    if (!data.writeAt(m_writePosition, static_cast<const unsigned char*>(buffer), count))
        return 1;
    m_writePosition += count;
    if (written)
        *written = count;
    return 0;
}

int IStream::Seek(std::int64_t offset, DWORD origin, std::uint64_t* newPosition)
{
    if (origin > STREAM_SEEK_END)
        return 1;
    if (m_input) {
        // Indexed by origin, so STREAM_SEEK_SET, CUR and END map to 0, 1 and 2 in that order.
        static const GSeekType types[] = {G_SEEK_SET, G_SEEK_CUR, G_SEEK_END};
        if (gsf_input_seek(m_input, offset, types[origin]))
            return 1;
        if (newPosition)
            *newPosition = static_cast<std::uint64_t>(gsf_input_tell(m_input));
        return 0;
    }
    if (m_output && m_output->data) {
        std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                            : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(m_writePosition)
                                                        : static_cast<std::int64_t>(m_output->data->size);
        // A result below zero or beyond INT64_MAX is refused. Positions past the end are allowed
        // and are filled in by the next Write.
        if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
            return 1;
        m_writePosition = static_cast<std::uint64_t>(base + offset);
        if (newPosition)
            *newPosition = m_writePosition;
        return 0;
    }
    // A stream with neither input nor output accepts the seek, does nothing and leaves
    // *newPosition unset.
    return 0;
}

std::int64_t IStream::Tell() const
{
    if (m_input && !m_output)
        return gsf_input_tell(m_input);
    if (m_output && !m_input)
        return static_cast<std::int64_t>(m_writePosition);
    return -1;
}

// Only cbSize is filled in, from the spooled size of an output stream or the input's size.
int IStream::Stat(STATSTG* statstg, DWORD)
{
    if (!statstg)
        return 1;
    std::uint64_t size = 0;
    if (m_output && m_output->data)
        size = m_output->data->size;
    else if (m_input)
        size = static_cast<std::uint64_t>(gsf_input_size(m_input));
    statstg->cbSize.QuadPart = size;
    return 0;
}

// Copies length bytes at offset of source to this stream's write position, through one buffer of
// length bytes. Example: offset 48, length 16 reads source bytes 48..63 and appends them where
// this stream's position stands, then moves the source back to where it was when asked to.
int IStream::CopyBytesFrom(IStream* source, ULONG offset, ULONG length, bool restorePosition)
{
    if (!source)
        return 1;
    // Tell gives -1 for a stream with neither side, and then the position is not restored.
    std::int64_t saved = restorePosition ? source->Tell() : -1;
    if (source->Seek(offset, STREAM_SEEK_SET, nullptr) != 0)
        return 1;
    std::vector<unsigned char> buffer(length);
    ULONG read = 0;
    if (source->Read(buffer.data(), length, &read) != 0 || read != length)
        return 1;
    if (Write(buffer.data(), length, nullptr) != 0)
        return 1;
    if (restorePosition && saved >= 0 && source->Seek(saved, STREAM_SEEK_SET, nullptr) != 0)
        return 1;
    return 0;
}

// Marks an output stream so that later writes fail and returns 1. Input streams and streams
// without data are left as they are and return 0.
int IStream::Close()
{
    if (!m_output || !m_output->data)
        return 0;
    m_closed = true;
    return 1;
}

void IStream::Release()
{
    if (m_input) {
        g_object_unref(m_input);
        m_input = nullptr;
    }
    // Only the share is dropped; the node stays in its parent's tree and is written with the file.
    m_output.reset();
    m_owner = nullptr;
}

std::string IStream::GetName() const
{
    return m_name;
}

int IStream::Clone(IStream**) { return 1; }
int IStream::Commit(DWORD) { return 1; }
int IStream::CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) { return 1; }
int IStream::LockRegion(std::uint64_t, std::uint64_t, DWORD) { return 1; }
int IStream::Revert() { return 1; }
int IStream::SetSize(std::uint64_t) { return 1; }
int IStream::UnlockRegion(std::uint64_t, std::uint64_t, DWORD) { return 1; }

// ---- IEnumSTATSTG -------------------------------------------------------------------------

IEnumSTATSTG::IEnumSTATSTG(std::vector<std::pair<std::string, DWORD>> entries)
    : m_entries(std::move(entries)), m_index(-1)
{
}

// The index starts at -1 and moves forward by count, and the entry it lands on is returned.
// Example: a first Next(1) returns entry 0, while a first Next(2) returns entry 1 and passes over
// entry 0. An index out of range returns 1 and leaves the position as it was.
int IEnumSTATSTG::Next(ULONG count, STATSTG* statstg, ULONG*)
{
    if (!statstg)
        return 1;
    std::int64_t index = static_cast<std::int64_t>(m_index) + count;
    if (index < 0 || index >= static_cast<std::int64_t>(m_entries.size()))
        return 1;
    m_index = static_cast<int>(index);
    const auto& entry = m_entries[static_cast<std::size_t>(m_index)];
    svstring name;
    try {
        // A name that cannot be converted is given back as an empty string.
        name = fromUTF8Path(entry.first);
    } catch (const Exception&) {
        name.clear();
    }
    // The name is allocated with new[] and belongs to the caller.
    wchar_t* text = new wchar_t[name.size() + 1];
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = 0;
    statstg->pwcsName = text;
    statstg->type = entry.second;
    return 0;
}

void IEnumSTATSTG::Release() {}
int IEnumSTATSTG::Clone(IEnumSTATSTG**) { return 1; }
int IEnumSTATSTG::Reset() { return 1; }
int IEnumSTATSTG::Skip(ULONG) { return 1; }

// ---- Free functions -----------------------------------------------------------------------

int StgOpenStorage(const wchar_t* path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                   IStorage** storage)
{
    std::string utf8;
    if (!toFilePath(path, utf8, storage))
        return 1;
    return StgOpenStorage(utf8, priority, mode, exclude, reserved, storage);
}

int StgOpenStorage(std::string path, IStorage*, DWORD, SNB, DWORD, IStorage** storage)
{
    return openStorageFile(std::move(path), STORAGE_MODE_INPUT, storage);
}

int StgCreateDocfile(const wchar_t* path, DWORD mode, DWORD reserved, IStorage** storage)
{
    std::string utf8;
    if (!toFilePath(path, utf8, storage))
        return 1;
    // Replace a file, never a device or a directory: a path such as /dev/null must survive.
    struct stat status;
    // lstat does not follow links, so a symbolic link is unlinked itself and its target is left
    // alone. The fopen that follows then creates a new regular file.
    if (lstat(utf8.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
        unlink(utf8.c_str());
    return StgCreateDocfile(utf8, mode, reserved, storage);
}

int StgCreateDocfile(std::string path, DWORD, DWORD, IStorage** storage)
{
    return openStorageFile(std::move(path), STORAGE_MODE_OUTPUT, storage);
}

// Releases and deletes the stream and nulls the caller's pointer, so a second call does nothing.
void svtrengine::releaseStream(IStream*& stream)
{
    if (stream) {
        stream->Release();
        delete stream;
        stream = nullptr;
    }
}
