// A small writer of version-3 compound files for the patcher's tests. It scatters every chain
// (each stream's sectors and mini sectors are used in descending order), so a reader that
// assumes contiguous streams goes wrong. Building the same streams twice gives the same bytes,
// which lets a test compare a patched file with the file built from the expected stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace propstest {

// Holds only the added streams; build lays out the whole file image from them on each call and
// changes nothing, so it can be called more than once.
class CfbBuilder {
public:
    // Streams keep call order: stream i becomes directory entry i + 1 and takes its sectors after
    // those of earlier streams. A repeated name is added as a second entry.
    void add(const std::u16string& name, const std::vector<unsigned char>& data) { m_streams.push_back({name, data}); }

    std::vector<unsigned char> build() const
    {
        // perSector is the number of four-byte entries in one FAT, DIFAT or mini FAT sector: 128.
        const std::uint32_t S = 512, perSector = S / 4, endOfChain = 0xFFFFFFFE, noStream = 0xFFFFFFFF;
        // Rounded-up division; zero bytes need zero units, so an empty stream gets an empty chain.
        auto sectorsFor = [](std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; };

        // Mini streams first: their mini sectors, then the mini stream's own sectors.
        std::vector<std::vector<std::uint32_t>> miniChains(m_streams.size());
        std::uint32_t miniSectors = 0;
        for (std::size_t i = 0; i < m_streams.size(); ++i) {
            // Streams below the 4096-byte cutoff written at header offset 56 go to the mini stream
            // in 64-byte mini sectors.
            if (m_streams[i].data.size() >= 4096)
                continue;
            // E.g. a first stream of 700 bytes takes n = 11, mini sectors 10 down to 0; a
            // following 300-byte stream takes n = 5, mini sectors 15 down to 11.
            std::uint32_t n = static_cast<std::uint32_t>(sectorsFor(m_streams[i].data.size(), 64));
            for (std::uint32_t k = 0; k < n; ++k)
                miniChains[i].push_back(miniSectors + n - 1 - k);
            miniSectors += n;
        }
        std::uint32_t miniStreamBytes = miniSectors * 64;
        // Four 128-byte entries fit in a sector, plus one entry for the root: three streams need
        // one sector, four need two.
        std::uint32_t directorySectors = static_cast<std::uint32_t>(sectorsFor(m_streams.size() + 1, 4));
        std::uint32_t miniFatSectors = static_cast<std::uint32_t>(sectorsFor(miniSectors, perSector));
        std::uint32_t miniStreamSectors = static_cast<std::uint32_t>(sectorsFor(miniStreamBytes, S));
        std::uint32_t other = directorySectors + miniFatSectors + miniStreamSectors;
        for (const Stream& s : m_streams)
            if (s.data.size() >= 4096)
                other += static_cast<std::uint32_t>(sectorsFor(s.data.size(), S));
        std::uint32_t fat = 1, difat = 0;
        for (;;) {
            // The header lists the first 109 FAT sectors; each DIFAT sector lists 127 more, its
            // last slot linking to the next DIFAT sector.
            difat = fat > 109 ? static_cast<std::uint32_t>(sectorsFor(fat - 109, perSector - 1)) : 0;
            // The FAT needs an entry for every sector, its own and the DIFAT sectors included.
            // E.g. other = 10 gives fat = 1, since 128 >= 11. Raising fat can raise difat, so both
            // are derived again on each pass.
            if (fat * perSector >= other + fat + difat)
                break;
            ++fat;
        }
        std::uint32_t total = fat + difat + other;
        // 0xFFFFFFFF marks a free sector; entries past total stay free.
        std::vector<std::uint32_t> fatTable(fat * perSector, 0xFFFFFFFF);
        std::uint32_t next = 0;
        // FAT sectors are sectors 0 to fat - 1. This lets the header and the DIFAT name FAT sector
        // i as sector i, and lets entry i be written into sector i / perSector.
        for (std::uint32_t i = 0; i < fat; ++i)
            fatTable[next++] = 0xFFFFFFFD;
        // DIFAT sectors follow the FAT directly, so they are numbered consecutively.
        std::uint32_t firstDifat = next;
        for (std::uint32_t i = 0; i < difat; ++i)
            fatTable[next++] = 0xFFFFFFFC;
        // Allocates n sectors and chains them in descending order; returns the chain.
        auto allocate = [&](std::uint32_t n) {
            std::vector<std::uint32_t> chain;
            for (std::uint32_t k = 0; k < n; ++k)
                chain.push_back(next + n - 1 - k);
            for (std::uint32_t k = 0; k < n; ++k)
                fatTable[chain[k]] = k + 1 < n ? chain[k + 1] : endOfChain;
            next += n;
            return chain;
        };
        // Allocation order fixes the sector numbers: directory, mini FAT, mini stream, then large
        // streams in add order.
        std::vector<std::uint32_t> dirChain = allocate(directorySectors);
        std::vector<std::uint32_t> miniFatChain = allocate(miniFatSectors);
        std::vector<std::uint32_t> miniStreamChain = allocate(miniStreamSectors);
        std::vector<std::vector<std::uint32_t>> chains(m_streams.size());
        for (std::size_t i = 0; i < m_streams.size(); ++i)
            if (m_streams[i].data.size() >= 4096)
                chains[i] = allocate(static_cast<std::uint32_t>(sectorsFor(m_streams[i].data.size(), S)));

        // One extra sector holds the 512-byte header, so sector k starts at (k + 1) * 512, as at
        // computes.
        std::vector<unsigned char> file((total + 1) * S, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b)
                file[at + b] = static_cast<unsigned char>(v >> (8 * b));
        };
        auto put16 = [&](std::size_t at, std::uint32_t v) {
            file[at] = static_cast<unsigned char>(v);
            file[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        auto at = [&](std::uint32_t sector) { return static_cast<std::size_t>(sector + 1) * S; };
        // Byte b goes to chain element b / unit at offset b % unit, so the chain must hold at
        // least ceil(size / unit) sectors.
        auto writeChain = [&](const std::vector<std::uint32_t>& chain, const std::vector<unsigned char>& data,
                              std::uint32_t unit, auto position) {
            for (std::size_t b = 0; b < data.size(); ++b)
                file[position(chain[b / unit]) + b % unit] = data[b];
        };

        const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(signature, signature + 8, file.begin());
        // Header fields: minor version, major version 3, byte order mark, sector shift 9 (512
        // bytes) and mini sector shift 6 (64 bytes).
        put16(24, 0x3E);
        put16(26, 3);
        put16(28, 0xFFFE);
        put16(30, 9);
        put16(32, 6);
        put32(44, fat);
        put32(48, dirChain[0]);
        put32(56, 4096);
        put32(60, miniFatSectors ? miniFatChain[0] : endOfChain);
        put32(64, miniFatSectors);
        put32(68, difat ? firstDifat : endOfChain);
        put32(72, difat);
        for (std::uint32_t i = 0; i < 109; ++i)
            put32(76 + 4 * i, i < fat ? i : 0xFFFFFFFF);
        for (std::uint32_t d = 0; d < difat; ++d) {
            std::size_t base = at(firstDifat + d);
            for (std::uint32_t k = 0; k < perSector - 1; ++k) {
                // E.g. the second DIFAT sector (d = 1) lists FAT sectors 236 to 362.
                std::uint32_t index = 109 + d * (perSector - 1) + k;
                put32(base + 4 * k, index < fat ? index : 0xFFFFFFFF);
            }
            put32(base + 4 * (perSector - 1), d + 1 < difat ? firstDifat + d + 1 : endOfChain);
        }
        for (std::uint32_t i = 0; i < fatTable.size(); ++i)
            put32(at(i / perSector) + 4 * (i % perSector), fatTable[i]);

        // The 0xFF fill leaves unused mini FAT entries free.
        std::vector<unsigned char> miniFat(miniFatSectors * S, 0xFF);
        std::vector<unsigned char> miniStream(miniStreamBytes, 0);
        for (std::size_t i = 0; i < m_streams.size(); ++i) {
            const std::vector<std::uint32_t>& mc = miniChains[i];
            for (std::size_t k = 0; k < mc.size(); ++k) {
                std::uint32_t v = k + 1 < mc.size() ? mc[k + 1] : endOfChain;
                for (int b = 0; b < 4; ++b)
                    miniFat[4 * mc[k] + b] = static_cast<unsigned char>(v >> (8 * b));
            }
            // Small streams are gathered in the miniStream buffer, which goes out through the mini
            // stream's own chain at the end. Larger streams are written straight into their
            // sectors.
            if (!mc.empty())
                for (std::size_t b = 0; b < m_streams[i].data.size(); ++b)
                    miniStream[mc[b / 64] * 64 + b % 64] = m_streams[i].data[b];
            else
                writeChain(chains[i], m_streams[i].data, S, at);
        }
        writeChain(miniFatChain, miniFat, S, at);
        writeChain(miniStreamChain, miniStream, S, at);

        std::vector<unsigned char> directory(directorySectors * S, 0);
        auto entry = [&](std::size_t index, const std::u16string& name, unsigned type, std::uint32_t right,
                         std::uint32_t child, std::uint32_t start, std::uint32_t size) {
            unsigned char* e = &directory[index * 128];
            for (std::size_t c = 0; c < name.size(); ++c) {
                e[2 * c] = static_cast<unsigned char>(name[c]);
                e[2 * c + 1] = static_cast<unsigned char>(name[c] >> 8);
            }
            // The name length is counted in bytes with the terminating null: 22 for "Root Entry".
            e[64] = static_cast<unsigned char>(2 * (name.size() + 1));
            // The object type is 5 for the root, 2 for a stream and 0 for an unused entry.
            e[66] = static_cast<unsigned char>(type);
            e[67] = 1;
            // The left sibling is always noStream. Because entry i + 1 links right to i + 2, the
            // root's children form one right-leaning list in add order.
            const std::uint32_t words[5] = {noStream, right, child, start, size};
            const std::size_t offsets[5] = {68, 72, 76, 116, 120};
            for (int w = 0; w < 5; ++w)
                for (int b = 0; b < 4; ++b)
                    e[offsets[w] + b] = static_cast<unsigned char>(words[w] >> (8 * b));
        };
        // These are the unused slots at the end of the last directory sector.
        for (std::size_t i = m_streams.size() + 1; i < directorySectors * 4; ++i)
            entry(i, u"", 0, noStream, noStream, 0, 0);
        // The root's start and size describe the mini stream; it has no sectors when no stream is
        // small.
        entry(0, u"Root Entry", 5, noStream, m_streams.empty() ? noStream : 1,
              miniStreamSectors ? miniStreamChain[0] : endOfChain, miniStreamBytes);
        for (std::size_t i = 0; i < m_streams.size(); ++i) {
            const Stream& s = m_streams[i];
            // An empty stream has neither chain and starts at endOfChain.
            std::uint32_t start = !miniChains[i].empty() ? miniChains[i][0] : !chains[i].empty() ? chains[i][0] : endOfChain;
            entry(i + 1, s.name, 2, i + 1 < m_streams.size() ? static_cast<std::uint32_t>(i + 2) : noStream, noStream,
                  start, static_cast<std::uint32_t>(s.data.size()));
        }
        writeChain(dirChain, directory, S, at);
        return file;
    }

private:
    struct Stream {
        std::u16string name;
        std::vector<unsigned char> data;
    };
    std::vector<Stream> m_streams;
};

} // namespace propstest
