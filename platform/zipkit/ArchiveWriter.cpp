#include "zipkit/ArchiveWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zipkit {

namespace {

const std::uint32_t kLocalSignature = 0x04034b50;
const std::uint32_t kCentralSignature = 0x02014b50;
const std::uint32_t kEndSignature = 0x06054b50;
const std::uint32_t kZip64EndSignature = 0x06064b50;
const std::uint32_t kZip64LocatorSignature = 0x07064b50;
const std::uint64_t kMax32 = 0xFFFFFFFFu;
const std::uint16_t kUtf8Flag = 0x0800;
// Made on Unix (3), by a writer of version 3.0; 4.5 where zip64 records are used.
const std::uint16_t kMadeBy = (3 << 8) | 30;
const std::uint16_t kMadeBy64 = (3 << 8) | 45;
const std::uint32_t kFileAttributes = 0100644u << 16;
const std::uint32_t kFolderAttributes = (040755u << 16) | 0x10;  // with the MS-DOS folder bit
const std::size_t kChunk = 256 * 1024;
// Entries up to this size are deflated whole by libdeflate, which at the same level gives the
// same size as zlib in well under half the time (bench/deflate); larger ones stream through
// zlib, so that no entry needs more than this much memory twice.
const std::size_t kWholeEntry = 4 * 1024 * 1024;
// Below this size zlib is tried too (bench/deflate: it wins by a byte or two there).
const std::size_t kBothBelow = 4096;
// Copies up to this size are always tried (but for media and deflated pictures and packages).
const std::uint64_t kSmallEntry = 64 * 1024;
// A copied entry is tried again only up to this size: the extraction cap of the engine.
const std::uint64_t kMaxTrial = 1ULL << 30;

struct Failure {
    std::string text;
};

[[noreturn]] void fail(const std::string& text)
{
    throw Failure{ text };
}

[[noreturn]] void failErrno(const std::string& what)
{
    throw Failure{ what + ": " + std::strerror(errno) };
}

void put16(std::vector<unsigned char>& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void put64(std::vector<unsigned char>& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void set32(unsigned char* at, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

void set64(unsigned char* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// The descriptor written in order through a buffer; bytes already handed on can be patched
// (header fields filled in once the data is written) or dropped (a trial that lost).
class Output {
public:
    explicit Output(int fd) : m_fd(fd) { m_buffer.reserve(kChunk * 4); }

    std::uint64_t position() const { return m_flushed + m_buffer.size(); }

    void put(const unsigned char* data, std::size_t size)
    {
        if (m_buffer.size() + size > m_buffer.capacity() && !m_buffer.empty())
            flush();
        if (size >= m_buffer.capacity()) {
            writeAll(data, size);
            return;
        }
        m_buffer.insert(m_buffer.end(), data, data + size);
    }
    void put(const std::vector<unsigned char>& bytes) { put(bytes.data(), bytes.size()); }

    void flush()
    {
        if (m_buffer.empty())
            return;
        writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    // Overwrites bytes written earlier at offset.
    void patch(std::uint64_t offset, const unsigned char* data, std::size_t size)
    {
        if (offset >= m_flushed) {
            std::memcpy(m_buffer.data() + (offset - m_flushed), data, size);
            return;
        }
        flush();
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failErrno("cannot write the archive");
            done += static_cast<std::size_t>(n);
        }
    }

    // Drops everything from offset on.
    void truncate(std::uint64_t offset)
    {
        if (offset >= m_flushed) {
            m_buffer.resize(static_cast<std::size_t>(offset - m_flushed));
            return;
        }
        m_buffer.clear();
        if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0 || ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
            failErrno("cannot write the archive");
        m_flushed = offset;
    }

private:
    void writeAll(const unsigned char* data, std::size_t size)
    {
        while (size > 0) {
            ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failErrno("cannot write the archive");
            data += n;
            size -= static_cast<std::size_t>(n);
            m_flushed += static_cast<std::uint64_t>(n);
        }
    }

    int m_fd;
    std::uint64_t m_flushed = 0;
    std::vector<unsigned char> m_buffer;
};

struct Record {
    std::string name;
    std::string comment;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool folder = false;
    bool zip64Local = false;  // the local header carries both sizes in a zip64 record
};

// Closes a libzip file on every way out.
struct OpenedEntry {
    zip_file_t* file = nullptr;
    ~OpenedEntry()
    {
        if (file != nullptr)
            zip_fclose(file);
    }
};

// The date libzip holds (it made a time_t of the stored local date with mktime), back in
// MS-DOS form; dates a zip cannot hold become its first day.
void dosDateTime(time_t when, std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    struct tm local;
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) {
        dosTime = 0;
        dosDate = (1 << 5) | 1;
        return;
    }
    dosDate = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool plainAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::string lowerExtension(const std::string& name)
{
    std::string::size_type slash = name.rfind('/');
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

class Writer {
public:
    Writer(const Archive& archive, int fd, const WriteOptions& options)
        : m_archive(archive), m_out(fd), m_options(options), m_chunk(kChunk), m_deflated(kChunk),
          m_compressor(nullptr, libdeflate_free_compressor)
    {
        // libdeflate's levels 1 to 9 match zlib's in size; level 0 (store) stays with zlib.
        if (options.level >= 1 && options.level <= 9)
            m_compressor.reset(libdeflate_alloc_compressor(options.level));
    }

    void write()
    {
        for (zip_uint64_t index : m_archive.live)
            writeEntry(index);
        writeDirectory();
        m_out.flush();
    }

private:
    void writeEntry(zip_uint64_t index)
    {
        zip_t* za = m_archive.za;
        Record record;
        const char* name = zip_get_name(za, index, 0);
        if (name == nullptr)
            fail(std::string("cannot read an entry's name: ") + zip_strerror(za));
        record.name = name;
        if (record.name.size() > 0xFFFF)
            fail("an entry name is too long: " + record.name.substr(0, 64));
        record.folder = !record.name.empty() && record.name.back() == '/';
        if (!plainAscii(record.name))
            record.flags |= kUtf8Flag;
        zip_uint32_t commentLength = 0;
        const char* comment = zip_file_get_comment(za, index, &commentLength, 0);
        if (comment != nullptr)
            record.comment.assign(comment, commentLength);
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(za, index, 0, &status) != 0)
            fail("cannot examine " + record.name + ": " + zip_strerror(za));
        dosDateTime((status.valid & ZIP_STAT_MTIME) ? status.mtime : 0, record.dosTime, record.dosDate);
        record.offset = m_out.position();

        auto file = m_archive.files.find(index);
        if (file != m_archive.files.end()) {
            writeFile(record, file->second);
        } else {
            const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            if ((status.valid & needed) != needed)
                fail("the archive does not say enough about " + record.name + " to copy it");
            if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method != ZIP_EM_NONE)
                fail("cannot copy the encrypted entry " + record.name);
            const std::uint64_t size = status.size;
            const std::uint64_t compressed = status.comp_size;
            const int method = static_cast<int>(status.comp_method);
            bool done = false;
            if (m_options.recompressCopies && !record.folder && worthTrying(record.name, method, compressed, size))
                done = recompress(record, index, size, compressed);
            if (!done)
                copyRaw(record, index, status);
        }
        m_records.push_back(record);
    }

    void writeLocalHeader(Record& record)
    {
        std::vector<unsigned char> header;
        put32(header, kLocalSignature);
        put16(header, record.zip64Local ? 45 : 20);
        put16(header, record.flags);
        put16(header, record.method);
        put16(header, record.dosTime);
        put16(header, record.dosDate);
        put32(header, record.crc);
        put32(header, record.zip64Local ? kMax32 : record.compressedSize);
        put32(header, record.zip64Local ? kMax32 : record.size);
        put16(header, static_cast<std::uint32_t>(record.name.size()));
        put16(header, record.zip64Local ? 20 : 0);
        header.insert(header.end(), record.name.begin(), record.name.end());
        if (record.zip64Local) {
            put16(header, 1);
            put16(header, 16);
            put64(header, record.size);
            put64(header, record.compressedSize);
        }
        m_out.put(header);
    }

    // Fills in the CRC and sizes of a local header written before its data.
    void patchLocalHeader(const Record& record)
    {
        unsigned char fields[12];
        set32(fields, record.crc);
        set32(fields + 4, record.zip64Local ? kMax32 : record.compressedSize);
        set32(fields + 8, record.zip64Local ? kMax32 : record.size);
        m_out.patch(record.offset + 14, fields, sizeof fields);
        if (record.zip64Local) {
            unsigned char sizes[16];
            set64(sizes, record.size);
            set64(sizes + 8, record.compressedSize);
            m_out.patch(record.offset + 30 + record.name.size() + 4, sizes, sizeof sizes);
        }
    }

    void copyRaw(Record& record, zip_uint64_t index, const zip_stat_t& status)
    {
        record.method = static_cast<std::uint16_t>(status.comp_method);
        record.crc = status.crc;
        record.compressedSize = status.comp_size;
        record.size = status.size;
        record.zip64Local = record.size >= kMax32 || record.compressedSize >= kMax32;
        writeLocalHeader(record);
        if (record.compressedSize == 0)
            return;
        OpenedEntry entry;
        entry.file = zip_fopen_index(m_archive.za, index, ZIP_FL_COMPRESSED);
        if (entry.file == nullptr)
            fail("cannot read " + record.name + ": " + zip_strerror(m_archive.za));
        std::uint64_t copied = 0;
        for (;;) {
            zip_int64_t got = zip_fread(entry.file, m_chunk.data(), m_chunk.size());
            if (got < 0)
                fail("cannot read " + record.name + ": " + zip_file_strerror(entry.file));
            if (got == 0)
                break;
            copied += static_cast<std::uint64_t>(got);
            if (copied > record.compressedSize)
                break;
            m_out.put(m_chunk.data(), static_cast<std::size_t>(got));
        }
        if (copied != record.compressedSize)
            fail("the stored data of " + record.name + " is not the size the archive records");
    }

    // A source of an entry's uncompressed bytes: a file, or an entry inflated by libzip.
    struct Source {
        virtual ~Source() {}
        // Bytes read (0 at the end); a negative count for a failure.
        virtual std::int64_t read(unsigned char* buffer, std::size_t size) = 0;
    };

    struct FileSource : Source {
        int fd = -1;
        ~FileSource() override
        {
            if (fd >= 0)
                ::close(fd);
        }
        std::int64_t read(unsigned char* buffer, std::size_t size) override
        {
            for (;;) {
                ssize_t n = ::read(fd, buffer, size);
                if (n < 0 && errno == EINTR)
                    continue;
                return n;
            }
        }
    };

    struct EntrySource : Source {
        OpenedEntry entry;
        std::int64_t read(unsigned char* buffer, std::size_t size) override
        {
            return zip_fread(entry.file, buffer, size);
        }
    };

    // Deflates the source into the output after the record's local header. Returns false when
    // the source failed or gave more than `limit` bytes; sets the CRC and both sizes.
    // With bothCoders, an entry held whole is deflated by zlib too and the smaller kept.
    bool deflateFrom(Source& source, Record& record, std::uint64_t limit, bool bothCoders = false)
    {
        // The first kWholeEntry bytes are read ahead: an entry that ends within them is
        // deflated in one call.
        std::size_t ahead = 0;
        bool ended = false;
        m_heldWhole = false;
        if (m_compressor) {
            if (m_whole.size() != kWholeEntry)
                m_whole.resize(kWholeEntry);
            while (ahead < m_whole.size()) {
                std::int64_t got = source.read(m_whole.data() + ahead, m_whole.size() - ahead);
                if (got < 0)
                    return false;
                if (got == 0) {
                    ended = true;
                    break;
                }
                ahead += static_cast<std::size_t>(got);
                if (ahead > limit)
                    return false;
            }
        }
        if (ended) {
            const std::size_t bound = libdeflate_deflate_compress_bound(m_compressor.get(), ahead);
            if (m_wholeOut.size() < bound)
                m_wholeOut.resize(bound);
            std::size_t produced =
                libdeflate_deflate_compress(m_compressor.get(), m_whole.data(), ahead, m_wholeOut.data(), bound);
            if (produced == 0)
                fail("cannot deflate " + record.name);
            const unsigned char* best = m_wholeOut.data();
            // On the smallest parts (relationships, properties) libdeflate's blocks come out a
            // byte or two longer than zlib's; they cost nothing to deflate twice. Copies tried
            // again get both too.
            if (ahead < kBothBelow || bothCoders) {
                const std::size_t other = zlibWhole(record, ahead);
                if (other < produced) {
                    produced = other;
                    best = m_zlibOut.data();
                }
            }
            m_out.put(best, produced);
            record.crc = libdeflate_crc32(0, m_whole.data(), ahead);
            record.size = ahead;
            record.compressedSize = produced;
            // The data stays in m_whole until the next entry.
            m_heldWhole = true;
            m_heldSize = ahead;
            return true;
        }

        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        if (deflateInit2(&stream, m_options.level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            fail("cannot start deflating " + record.name);
        struct End {
            z_stream& s;
            ~End() { deflateEnd(&s); }
        } end{ stream };
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
        std::uint64_t compressed = 0;
        auto feed = [&](unsigned char* data, std::size_t n, int flush) {
            crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
            stream.next_in = data;
            stream.avail_in = static_cast<uInt>(n);
            int result;
            do {
                stream.next_out = m_deflated.data();
                stream.avail_out = static_cast<uInt>(m_deflated.size());
                result = deflate(&stream, flush);
                if (result == Z_STREAM_ERROR)
                    fail("cannot deflate " + record.name);
                std::size_t produced = m_deflated.size() - stream.avail_out;
                compressed += produced;
                m_out.put(m_deflated.data(), produced);
            } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        };
        std::uint64_t size = ahead;
        if (ahead > 0)
            feed(m_whole.data(), ahead, Z_NO_FLUSH);
        bool more = true;
        while (more) {
            std::int64_t got = source.read(m_chunk.data(), m_chunk.size());
            if (got < 0)
                return false;
            more = got > 0;
            size += static_cast<std::uint64_t>(got);
            if (size > limit)
                return false;
            feed(m_chunk.data(), static_cast<std::size_t>(got), more ? Z_NO_FLUSH : Z_FINISH);
        }
        record.crc = crc;
        record.size = size;
        record.compressedSize = compressed;
        return true;
    }

    // Deflates the first n bytes of m_whole with zlib in one call into m_zlibOut; its size.
    std::size_t zlibWhole(const Record& record, std::size_t n)
    {
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        if (deflateInit2(&stream, m_options.level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            fail("cannot start deflating " + record.name);
        m_zlibOut.resize(deflateBound(&stream, static_cast<uLong>(n)));
        stream.next_in = m_whole.data();
        stream.avail_in = static_cast<uInt>(n);
        stream.next_out = m_zlibOut.data();
        stream.avail_out = static_cast<uInt>(m_zlibOut.size());
        const int result = deflate(&stream, Z_FINISH);
        const std::size_t produced = stream.total_out;
        deflateEnd(&stream);
        if (result != Z_STREAM_END)
            fail("cannot deflate " + record.name);
        return produced;
    }

    // An appended or replaced entry: deflated, or stored when that is not larger.
    void writeFile(Record& record, const std::string& path)
    {
        FileSource source;
        source.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (source.fd < 0 || ::fstat(source.fd, &st) != 0)
            failErrno("cannot read " + path);
        if (!S_ISREG(st.st_mode))
            fail("not a regular file: " + path);
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        record.method = 8;
        record.zip64Local = size >= kMax32;
        writeLocalHeader(record);
        // The file may not grow past 4 GiB without the zip64 record its header lacks.
        if (!deflateFrom(source, record, record.zip64Local ? UINT64_MAX : kMax32 - 1))
            fail("cannot read " + path + " (or it grew while being read)");
        if (record.compressedSize >= record.size) {
            // Deflating did not pay: the entry is stored.
            m_out.truncate(record.offset);
            if (::lseek(source.fd, 0, SEEK_SET) != 0)
                failErrno("cannot read " + path);
            const std::uint32_t crc = record.crc;
            const std::uint64_t stored = record.size;
            record.method = 0;
            record.compressedSize = stored;
            writeLocalHeader(record);
            std::uint64_t copied = 0;
            std::uint32_t check = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
            for (;;) {
                std::int64_t got = source.read(m_chunk.data(), m_chunk.size());
                if (got < 0)
                    failErrno("cannot read " + path);
                if (got == 0)
                    break;
                copied += static_cast<std::uint64_t>(got);
                if (copied > stored)
                    break;
                check = static_cast<std::uint32_t>(crc32(check, m_chunk.data(), static_cast<uInt>(got)));
                m_out.put(m_chunk.data(), static_cast<std::size_t>(got));
            }
            if (copied != stored || check != crc)
                fail(path + " changed while it was being written");
            return;
        }
        patchLocalHeader(record);
    }

    // A copied entry deflated again; false (and nothing written) when that is not smaller than
    // the bytes it has, or its data cannot be inflated: the caller copies it raw then.
    bool recompress(Record& record, zip_uint64_t index, std::uint64_t size, std::uint64_t compressed)
    {
        EntrySource source;
        source.entry.file = zip_fopen_index(m_archive.za, index, 0);
        if (source.entry.file == nullptr)
            return false;
        record.method = 8;
        record.zip64Local = size >= kMax32;
        writeLocalHeader(record);
        // A trial is made for the bytes alone, and neither deflater wins on every entry (a
        // metafile of the corpus: libdeflate 95,143 bytes, zlib 95,026): both are run.
        const bool inflated = deflateFrom(source, record, std::min(size, kMaxTrial), true);
        // libzip checks the CRC at the end of the data; closing reports a mismatch too.
        zip_file_t* file = source.entry.file;
        source.entry.file = nullptr;
        const bool intact = zip_fclose(file) == 0;
        if (!inflated || !intact || record.size != size) {
            m_out.truncate(record.offset);
            return false;
        }
        // Some producers deflate small pictures that deflate cannot shrink: stored, they lose
        // the deflate block's few bytes (the data is at hand when it was deflated whole).
        if (record.compressedSize > size && size < compressed && m_heldWhole && m_heldSize == size) {
            m_out.truncate(record.offset);
            record.method = 0;
            record.compressedSize = size;
            writeLocalHeader(record);
            m_out.put(m_whole.data(), static_cast<std::size_t>(size));
            return true;
        }
        if (record.compressedSize >= compressed) {
            m_out.truncate(record.offset);
            return false;
        }
        patchLocalHeader(record);
        return true;
    }

    void writeDirectory()
    {
        const std::uint64_t start = m_out.position();
        for (const Record& record : m_records) {
            std::vector<unsigned char> zip64;
            const bool bigSizes = record.zip64Local;
            if (bigSizes) {
                put64(zip64, record.size);
                put64(zip64, record.compressedSize);
            }
            const bool bigOffset = record.offset >= kMax32;
            if (bigOffset)
                put64(zip64, record.offset);
            std::vector<unsigned char> header;
            put32(header, kCentralSignature);
            put16(header, zip64.empty() ? kMadeBy : kMadeBy64);
            put16(header, zip64.empty() ? 20 : 45);
            put16(header, record.flags);
            put16(header, record.method);
            put16(header, record.dosTime);
            put16(header, record.dosDate);
            put32(header, record.crc);
            put32(header, bigSizes ? kMax32 : record.compressedSize);
            put32(header, bigSizes ? kMax32 : record.size);
            put16(header, static_cast<std::uint32_t>(record.name.size()));
            put16(header, zip64.empty() ? 0 : static_cast<std::uint32_t>(zip64.size() + 4));
            put16(header, static_cast<std::uint32_t>(std::min<std::size_t>(record.comment.size(), 0xFFFF)));
            put16(header, 0);  // disk number
            put16(header, 0);  // internal attributes
            put32(header, record.folder ? kFolderAttributes : kFileAttributes);
            put32(header, bigOffset ? kMax32 : record.offset);
            header.insert(header.end(), record.name.begin(), record.name.end());
            if (!zip64.empty()) {
                put16(header, 1);
                put16(header, static_cast<std::uint32_t>(zip64.size()));
                header.insert(header.end(), zip64.begin(), zip64.end());
            }
            header.insert(header.end(), record.comment.begin(),
                          record.comment.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(record.comment.size(), 0xFFFF)));
            m_out.put(header);
        }
        const std::uint64_t end = m_out.position();
        const std::uint64_t directorySize = end - start;
        const std::uint64_t count = m_records.size();
        const bool zip64 = count >= 0xFFFF || start >= kMax32 || directorySize >= kMax32;
        std::vector<unsigned char> tail;
        if (zip64) {
            put32(tail, kZip64EndSignature);
            put64(tail, 44);
            put16(tail, kMadeBy64);
            put16(tail, 45);
            put32(tail, 0);
            put32(tail, 0);
            put64(tail, count);
            put64(tail, count);
            put64(tail, directorySize);
            put64(tail, start);
            put32(tail, kZip64LocatorSignature);
            put32(tail, 0);
            put64(tail, end);
            put32(tail, 1);
        }
        zip_int32_t commentLength = 0;
        const char* comment = zip_get_archive_comment(m_archive.za, &commentLength, 0);
        if (comment == nullptr || commentLength < 0)
            commentLength = 0;
        put32(tail, kEndSignature);
        put16(tail, 0);
        put16(tail, 0);
        put16(tail, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
        put16(tail, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
        put32(tail, zip64 ? kMax32 : directorySize);
        put32(tail, zip64 ? kMax32 : start);
        put16(tail, static_cast<std::uint32_t>(commentLength));
        if (commentLength > 0)
            tail.insert(tail.end(), comment, comment + commentLength);
        m_out.put(tail);
    }

    const Archive& m_archive;
    Output m_out;
    WriteOptions m_options;
    std::vector<unsigned char> m_chunk;
    std::vector<unsigned char> m_deflated;
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> m_compressor;
    std::vector<unsigned char> m_whole;
    bool m_heldWhole = false;  // m_whole holds the whole data of the entry last deflated,
    std::size_t m_heldSize = 0;  // this many bytes
    std::vector<unsigned char> m_wholeOut;
    std::vector<unsigned char> m_zlibOut;
    std::vector<Record> m_records;
};

} // namespace

bool worthTrying(const std::string& name, int method, std::uint64_t compressedSize, std::uint64_t size)
{
    // Audio and video: large, and deflate finds next to nothing in them.
    static const char* const kMedia[] = {
        "mp3", "mp4", "m4a", "m4v", "mov", "avi", "wmv", "wma", "asf", "mpg", "mpeg", "ogg", "oga", "ogv",
        "webm", "aac", "flac", "wav",
    };
    // Formats that carry their own compression: deflating them again gains little over the
    // deflate their source already applied.
    static const char* const kCompressed[] = {
        "jpg", "jpeg", "jpe", "jfif", "png", "gif", "webp", "wdp", "jxr", "hdp", "zip", "gz", "7z", "rar",
        "docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "xlsb", "pptx", "pptm", "ppsx",
        "ppsm", "potx", "potm", "thmx",
    };
    if (method != 0 && method != 8)
        return false;
    // Under 64 bytes, deflate's block overhead eats any gain.
    if (size < 64 || size > kMaxTrial)
        return false;
    const std::string extension = lowerExtension(name);
    for (const char* known : kMedia)
        if (extension == known)
            return false;
    // A stored entry is tried whatever it holds: pictures and nested packages written without
    // compression still lose their headers' and tables' slack (a JPEG thumbnail 10 to 50 %,
    // a stored workbook 20 %).
    if (method == 0)
        return true;
    // Deflated to no less than its size: stored, it loses the deflate blocks' bytes.
    if (compressedSize >= size)
        return true;
    for (const char* known : kCompressed)
        if (extension == known)
            return false;
    // A small part costs next to nothing to try, and a producer's fast level leaves a few
    // percent even where it reached 90 %.
    if (size <= kSmallEntry)
        return true;
    // The source's deflate already left it at more than 90 % of its size: another level
    // will not find what that one missed.
    return compressedSize * 10 <= size * 9;
}

bool writeArchive(const Archive& archive, int fd, const WriteOptions& options, std::string& error)
{
    if (archive.za == nullptr) {
        error = "no archive is open";
        return false;
    }
    try {
        Writer writer(archive, fd, options);
        writer.write();
    } catch (const Failure& failure) {
        error = failure.text;
        return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory while writing the archive";
        return false;
    }
    return true;
}

} // namespace zipkit
