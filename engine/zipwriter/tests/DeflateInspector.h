// A small, slow reader of raw deflate streams for the tests: it decodes the stream (zlib stays
// the judge of the data) and reports each block's type, symbol count, distances and size, which
// zlib does not show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace deflatetest {

// Statistics for one deflate block, filled in by run and codes while the block is decoded.
struct BlockInfo {
    int type = -1;            // 0 stored, 1 fixed, 2 dynamic
    bool last = false;
    std::size_t symbols = 0;  // literals and matches, end-of-block code excluded
    std::size_t matches = 0;
    std::size_t matchedBytes = 0;
    unsigned maxDistance = 0;
    std::size_t storedLength = 0;
    // Bit positions count from the stream's first byte, least significant bit first, so bit 10 is
    // bit 2 of byte 1.
    std::size_t startBit = 0;  // where the block header starts
    std::size_t endBit = 0;    // just past the block
};

// blocks are in stream order. data is the decoded output of all blocks joined. endBit is just past
// the last block; any bytes after it are not examined.
struct StreamInfo {
    std::vector<BlockInfo> blocks;
    std::vector<unsigned char> data;
    std::size_t endBit = 0;
};

class Inspector {
public:
    // Only a reference to the stream is kept, so the stream must outlive the Inspector.
    explicit Inspector(const std::vector<unsigned char>& stream) : m_in(stream) {}

    // Throws std::runtime_error on a malformed stream.
    StreamInfo run()
    {
        StreamInfo info;
        bool last = false;
        while (!last) {
            BlockInfo block;
            block.startBit = m_bit;
            // Deflate packs header fields from the low bit up: the final-block flag first, then
            // the two-bit block type.
            last = bits(1) != 0;
            block.last = last;
            block.type = static_cast<int>(bits(2));
            if (block.type == 0) {
                // A stored block's length starts on the next byte boundary, so position 19 rounds
                // up to 24; a position already on a boundary stays where it is.
                m_bit = (m_bit + 7) & ~static_cast<std::size_t>(7);
                unsigned len = bits(16);
                unsigned nlen = bits(16);
                // NLEN must be the one's complement of LEN; for example LEN 5 needs NLEN 0xFFFA.
                if ((len ^ 0xFFFF) != nlen)
                    throw std::runtime_error("stored length check");
                // Checked before the insert so that a short stream throws instead of reading past
                // the vector.
                if (m_bit / 8 + len > m_in.size())
                    throw std::runtime_error("stream ends early");
                info.data.insert(info.data.end(), m_in.begin() + static_cast<std::ptrdiff_t>(m_bit / 8),
                                 m_in.begin() + static_cast<std::ptrdiff_t>(m_bit / 8 + len));
                m_bit += static_cast<std::size_t>(len) * 8;
                block.storedLength = len;
            } else if (block.type == 1) {
                // The fixed code has 288 literal/length lengths and 30 five-bit distance lengths.
                // Symbols 286 and 287 and distances 30 and 31 never appear here, because codes
                // rejects them.
                std::vector<int> lengths(288 + 30);
                for (int i = 0; i < 144; i++) lengths[i] = 8;
                for (int i = 144; i < 256; i++) lengths[i] = 9;
                for (int i = 256; i < 280; i++) lengths[i] = 7;
                for (int i = 280; i < 288; i++) lengths[i] = 8;
                for (int i = 0; i < 30; i++) lengths[288 + i] = 5;
                Huffman lit(lengths.data(), 288), dist(lengths.data() + 288, 30);
                codes(lit, dist, block, info.data);
            } else if (block.type == 2) {
                dynamic(block, info.data);
            } else {
                throw std::runtime_error("block type 3");
            }
            block.endBit = m_bit;
            info.blocks.push_back(block);
        }
        info.endBit = m_bit;
        return info;
    }

private:
    // A canonical Huffman code held as the number of codes of each length and the symbols sorted
    // by code length, then by symbol value.
    struct Huffman {
        std::vector<int> count = std::vector<int>(16, 0);
        std::vector<int> symbol;
        Huffman(const int* lengths, int n)
        {
            for (int i = 0; i < n; i++)
                count[lengths[i]]++;
            // Unused symbols have length 0 and must not take code space.
            count[0] = 0;
            std::vector<int> offs(16, 0);
            // offs[len] is where symbols of length len start in symbol. For the fixed code, 24
            // seven-bit codes give offs[8] = 24, and 152 eight-bit codes give offs[9] = 176.
            for (int len = 1; len < 15; len++)
                offs[len + 1] = offs[len] + count[len];
            symbol.assign(n, 0);
            for (int i = 0; i < n; i++)
                if (lengths[i] != 0)
                    symbol[offs[lengths[i]]++] = i;
        }
    };

    // Reads n bits, least significant bit first, and may cross a byte boundary: at bit 7, bits(2)
    // takes bit 7 of byte 0, then bit 0 of byte 1.
    unsigned bits(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; i++) {
            if (m_bit / 8 >= m_in.size())
                throw std::runtime_error("stream ends early");
            v |= ((m_in[m_bit / 8] >> (m_bit % 8)) & 1u) << i;
            m_bit++;
        }
        return v;
    }

    // Huffman codes are packed from their most significant bit, so each bit read is appended to
    // code. first is the first canonical code of the current length, and index is the number of
    // symbols with shorter codes.
    int decode(const Huffman& h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; len++) {
            code |= static_cast<int>(bits(1));
            int count = h.count[len];
            // The code is valid at this length when it lies below first + count. Its offset from
            // first picks the symbol.
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        // No match within 15 bits means the code is incomplete, or that the bits are not a valid
        // code.
        throw std::runtime_error("bad code");
    }

    void codes(const Huffman& lit, const Huffman& dist, BlockInfo& block, std::vector<unsigned char>& out)
    {
        // The base lengths and extra bits for length symbols 257 to 285, and the base distances
        // and extra bits for distance symbols 0 to 29.
        static const int lbase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int dbase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                      6145, 8193, 12289, 16385, 24577};
        static const int dext[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = decode(lit);
            if (sym < 256) {
                out.push_back(static_cast<unsigned char>(sym));
                block.symbols++;
                continue;
            }
            if (sym == 256)
                return;
            sym -= 257;
            if (sym >= 29)
                throw std::runtime_error("bad length code");
            // Symbol 265 becomes index 8, with base 11 and one extra bit, so the length is 11 or
            // 12.
            int len = lbase[sym] + static_cast<int>(bits(lext[sym]));
            int dsym = decode(dist);
            if (dsym >= 30)
                throw std::runtime_error("bad distance code");
            unsigned d = static_cast<unsigned>(dbase[dsym]) + bits(dext[dsym]);
            // A distance may reach back into earlier blocks, because out holds the whole stream's
            // output, but never before the first byte.
            if (d > out.size())
                throw std::runtime_error("distance before the start");
            // Copying one byte at a time lets a match overlap its own output: distance 1 with
            // length 4 repeats the last byte four times.
            for (int i = 0; i < len; i++)
                out.push_back(out[out.size() - d]);
            block.symbols++;
            block.matches++;
            block.matchedBytes += static_cast<std::size_t>(len);
            if (d > block.maxDistance)
                block.maxDistance = d;
        }
    }

    void dynamic(BlockInfo& block, std::vector<unsigned char>& out)
    {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        // HLIT, HDIST and HCLEN, each stored with its minimum value subtracted.
        int nlen = static_cast<int>(bits(5)) + 257;
        int ndist = static_cast<int>(bits(5)) + 1;
        int ncode = static_cast<int>(bits(4)) + 4;
        if (nlen > 286 || ndist > 30)
            throw std::runtime_error("too many codes");
        // The array first holds the 19 code-length lengths. Those are then overwritten by the at
        // least 258 literal and distance lengths, after lencode has been built from them.
        int lengths[320] = {0};
        // Lengths arrive in the fixed permuted order. Entries that are not sent stay 0.
        for (int i = 0; i < ncode; i++)
            lengths[order[i]] = static_cast<int>(bits(3));
        Huffman lencode(lengths, 19);
        int index = 0;
        while (index < nlen + ndist) {
            int sym = decode(lencode);
            if (sym < 16) {
                lengths[index++] = sym;
                continue;
            }
            int len = 0, repeat;
            // Code 16 repeats the previous length 3 to 6 times, code 17 writes 3 to 10 zeros, and
            // code 18 writes 11 to 138 zeros.
            if (sym == 16) {
                if (index == 0)
                    throw std::runtime_error("repeat with no length");
                len = lengths[index - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(bits(3));
            } else {
                repeat = 11 + static_cast<int>(bits(7));
            }
            // Literal and distance lengths form one sequence, so a run may cross from one table
            // into the other, but it may not pass their total.
            if (index + repeat > nlen + ndist)
                throw std::runtime_error("too many lengths");
            while (repeat--)
                lengths[index++] = len;
        }
        // Without a code for symbol 256 the block could never end.
        if (lengths[256] == 0)
            throw std::runtime_error("no end-of-block code");
        Huffman lit(lengths, nlen), dist(lengths + nlen, ndist);
        codes(lit, dist, block, out);
    }

    const std::vector<unsigned char>& m_in;
    std::size_t m_bit = 0;
};

// Decodes a whole stream in one call. It throws like run does.
inline StreamInfo inspect(const std::vector<unsigned char>& stream)
{
    return Inspector(stream).run();
}

} // namespace deflatetest
