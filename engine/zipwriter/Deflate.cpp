// The matcher of the deflate compressor: a sliding window with hash chains, the greedy matcher
// of the fast levels and the lazy one (look one byte ahead before taking a match) of the others.
#include "zipwriter/Deflate.h"

#include <cstring>

namespace svtrengine {

namespace {

struct config {
    std::uint16_t good_length;  // a match this long quarters the chain budget
    std::uint16_t max_lazy;     // no lazy search past a match this long (fast levels: insertion limit)
    std::uint16_t nice_length;  // a match this long ends the search
    std::uint16_t max_chain;
};

const config configuration_table[10] = {
    {0, 0, 0, 0},          // 0: not a level of this compressor
    {4, 4, 8, 4},          // 1: fastest
    {4, 5, 16, 8},
    {4, 6, 32, 32},
    {4, 4, 16, 16},        // 4: lazy matches from here on
    {8, 16, 32, 32},
    {8, 16, 128, 128},
    {8, 32, 128, 256},
    {32, 128, 258, 1024},  // 8: what the zip writer uses
    {32, 258, 258, 4096},  // 9: most thorough
};

const std::uint32_t NIL = 0;  // end of a hash chain

inline void update_hash(unsigned& h, std::uint8_t c)
{
    h = ((h << H_SHIFT) ^ c) & HASH_MASK;
}

// Inserts the string at position s (its third byte enters the hash) and returns the previous
// head of its chain.
inline std::uint32_t insert_string(TDeflateState& ds, unsigned s)
{
    update_hash(ds.ins_h, ds.window[s + MIN_MATCH - 1]);
    std::uint32_t match_head = ds.head[ds.ins_h];
    ds.prev[s & WMASK] = match_head;
    ds.head[ds.ins_h] = s;
    return match_head;
}

// Reads up to size bytes into buf; 0 for the end of the input, whatever way the callback said it.
unsigned read_input(TState& state, std::uint8_t* buf, unsigned size)
{
    if (size == 0 || !state.readfunc)
        return 0;
    unsigned n = state.readfunc(state, reinterpret_cast<char*>(buf), size);
    if (n == 0 || n == 0xFFFFFFFFu)
        return 0;
    if (n > size) {
        Assert(state, false, "read callback overran its buffer");
        return 0;
    }
    return n;
}

// Ends the current block: with its bytes when they are still in the window (so it can be
// stored), without them when its start has slid out.
std::uint64_t flush_current(TState& state, int eof)
{
    TDeflateState& ds = state.ds;
    const char* buf = ds.block_start >= 0 ? reinterpret_cast<const char*>(&ds.window[ds.block_start]) : nullptr;
    return flush_block(state, buf, static_cast<std::uint64_t>(static_cast<long>(ds.strstart) - ds.block_start), eof);
}

} // namespace

void lm_init(TState& state, int pack_level, std::uint16_t* flags)
{
    TDeflateState& ds = state.ds;
    Assert(state, pack_level >= 1 && pack_level <= 8, "bad pack level");
    // A level outside the table is still used, by the nearest row, never read past the table.
    int row = pack_level < 1 ? 1 : pack_level > 9 ? 9 : pack_level;
    state.level = pack_level;

    if (ds.window_size == 0) {
        ds.sliding = 1;
        ds.window_size = 2L * WSIZE;
    }
    std::memset(ds.head, 0, sizeof ds.head);

    ds.max_lazy_match = configuration_table[row].max_lazy;
    ds.good_match = configuration_table[row].good_length;
    ds.nice_match = configuration_table[row].nice_length;
    ds.max_chain_length = configuration_table[row].max_chain;
    if (flags) {
        if (pack_level <= 2)
            *flags |= FAST;
        else if (pack_level >= 8)
            *flags |= SLOW;
    }

    ds.strstart = 0;
    ds.block_start = 0;
    ds.prev_length = MIN_MATCH - 1;
    ds.match_start = 0;
    ds.ins_h = 0;
    ds.lookahead = read_input(state, ds.window, ds.window_size);
    if (ds.lookahead == 0) {
        ds.eofile = 1;
        return;
    }
    ds.eofile = 0;
    while (ds.lookahead < MIN_LOOKAHEAD && !ds.eofile)
        fill_window(state);
    for (unsigned j = 0; j < MIN_MATCH - 1; j++)
        update_hash(ds.ins_h, ds.window[j]);
}

void fill_window(TState& state)
{
    TDeflateState& ds = state.ds;
    do {
        unsigned more = ds.window_size - ds.lookahead - ds.strstart;
        // Slide once the current position could reach past the window with a whole lookahead:
        // the upper half moves down and every position drops by WSIZE.
        if (ds.strstart >= WSIZE + MAX_DIST && ds.sliding) {
            std::memcpy(ds.window, ds.window + WSIZE, WSIZE);
            ds.match_start -= WSIZE;
            ds.strstart -= WSIZE;
            ds.block_start -= WSIZE;
            for (unsigned n = 0; n < HASH_SIZE; n++) {
                std::uint32_t m = ds.head[n];
                ds.head[n] = m >= WSIZE ? m - WSIZE : NIL;
            }
            for (unsigned n = 0; n < WSIZE; n++) {
                std::uint32_t m = ds.prev[n];
                ds.prev[n] = m >= WSIZE ? m - WSIZE : NIL;
            }
            more += WSIZE;
        }
        if (ds.eofile)
            return;
        Assert(state, more >= 2, "more < 2");
        if (more == 0)
            return;
        unsigned n = read_input(state, ds.window + ds.strstart + ds.lookahead, more);
        if (n == 0) {
            ds.eofile = 1;
            // Zero the bytes just past the input, which the hash of its last strings reads.
            unsigned end = ds.strstart + ds.lookahead;
            for (unsigned i = end; i < end + MIN_MATCH - 1 && i < ds.window_size; i++)
                ds.window[i] = 0;
        } else {
            ds.lookahead += n;
        }
    } while (ds.lookahead < MIN_LOOKAHEAD && !ds.eofile);
}

unsigned longest_match(TState& state, unsigned cur_match)
{
    TDeflateState& ds = state.ds;
    unsigned chain_length = ds.max_chain_length;
    const std::uint8_t* scan = ds.window + ds.strstart;
    unsigned best_len = ds.prev_length;
    unsigned limit = ds.strstart > static_cast<unsigned>(MAX_DIST) ? ds.strstart - MAX_DIST : NIL;
    unsigned nice = ds.nice_match > 0 ? static_cast<unsigned>(ds.nice_match) : 0;

    Assert(state, ds.strstart <= ds.window_size - MIN_LOOKAHEAD, "insufficient lookahead");
    if (ds.strstart > ds.window_size - MAX_MATCH)
        return best_len;  // a scan would run past the window
    if (ds.prev_length >= ds.good_match)
        chain_length >>= 2;  // a good match in hand: search less
    if (chain_length == 0)
        chain_length = 1;
    if (best_len < 1)
        best_len = 1;
    std::uint8_t scan_end1 = scan[best_len - 1];
    std::uint8_t scan_end = scan[best_len];

    do {
        Assert(state, cur_match < ds.strstart, "no future");
        const std::uint8_t* match = ds.window + cur_match;
        // Cheap rejections first: the bytes at the current best length, then the first two.
        if (match[best_len] != scan_end || match[best_len - 1] != scan_end1 || match[0] != scan[0]
            || match[1] != scan[1])
            continue;
        // The hash makes the third byte equal as well (when the chain is not stale), but it
        // is compared with the rest.
        unsigned len = 2;
        while (len < MAX_MATCH) {
            std::uint64_t a, b;
            if (len + 8 <= MAX_MATCH) {
                std::memcpy(&a, scan + len, 8);
                std::memcpy(&b, match + len, 8);
                if (a == b) {
                    len += 8;
                    continue;
                }
                len += static_cast<unsigned>(__builtin_ctzll(a ^ b)) / 8;
                break;
            }
            if (scan[len] != match[len])
                break;
            len++;
        }
        Assert(state, ds.strstart + len <= ds.window_size, "wild scan");
        if (len > best_len) {
            ds.match_start = cur_match;
            best_len = len;
            if (len >= nice)
                break;
            scan_end1 = scan[best_len - 1];
            scan_end = scan[best_len];
        }
    } while ((cur_match = ds.prev[cur_match & WMASK]) > limit && --chain_length != 0);
    return best_len;
}

std::uint64_t deflate_fast(TState& state)
{
    TDeflateState& ds = state.ds;
    ds.prev_length = MIN_MATCH - 1;
    while (ds.lookahead != 0 && !state.bs.failed) {
        std::uint32_t hash_head = NIL;
        unsigned match_length = 0;
        if (ds.lookahead >= MIN_MATCH)
            hash_head = insert_string(ds, ds.strstart);
        if (hash_head != NIL && ds.strstart - hash_head <= MAX_DIST) {
            if (ds.nice_match > static_cast<int>(ds.lookahead))
                ds.nice_match = static_cast<int>(ds.lookahead);
            match_length = longest_match(state, hash_head);
            if (match_length > ds.lookahead)
                match_length = ds.lookahead;
        }
        int flush;
        if (match_length >= MIN_MATCH) {
            flush = ct_tally(state, static_cast<int>(ds.strstart - ds.match_start), static_cast<int>(match_length - MIN_MATCH));
            ds.lookahead -= match_length;
            if (match_length <= ds.max_lazy_match && ds.lookahead >= MIN_MATCH) {
                // Short match: every string inside it goes into the chains.
                match_length--;
                do {
                    ds.strstart++;
                    insert_string(ds, ds.strstart);
                } while (--match_length != 0);
                ds.strstart++;
            } else {
                // Long match: jump past it and restart the hash from the two bytes there.
                ds.strstart += match_length;
                if (ds.lookahead >= 2) {
                    ds.ins_h = ds.window[ds.strstart];
                    update_hash(ds.ins_h, ds.window[ds.strstart + 1]);
                }
            }
        } else {
            flush = ct_tally(state, 0, ds.window[ds.strstart]);
            ds.lookahead--;
            ds.strstart++;
        }
        if (flush) {
            flush_current(state, 0);
            ds.block_start = ds.strstart;
        }
        if (ds.lookahead < MIN_LOOKAHEAD)
            fill_window(state);
    }
    return flush_current(state, 1);
}

std::uint64_t deflate(TState& state)
{
    TDeflateState& ds = state.ds;
    if (state.level <= 3)
        return deflate_fast(state);

    int match_available = 0;
    unsigned match_length = MIN_MATCH - 1;
    while (ds.lookahead != 0 && !state.bs.failed) {
        std::uint32_t hash_head = NIL;
        if (ds.lookahead >= MIN_MATCH)
            hash_head = insert_string(ds, ds.strstart);

        ds.prev_length = match_length;
        unsigned prev_match = ds.match_start;
        match_length = MIN_MATCH - 1;

        if (hash_head != NIL && ds.prev_length < ds.max_lazy_match && ds.strstart - hash_head <= MAX_DIST) {
            if (ds.nice_match > static_cast<int>(ds.lookahead))
                ds.nice_match = static_cast<int>(ds.lookahead);
            match_length = longest_match(state, hash_head);
            if (match_length > ds.lookahead)
                match_length = ds.lookahead;
            if (match_length == MIN_MATCH && ds.strstart - ds.match_start > TOO_FAR)
                match_length = MIN_MATCH - 1;  // too far for what it saves
        }

        if (ds.prev_length >= MIN_MATCH && match_length <= ds.prev_length) {
            // The match at the previous position is at least as good: take it.
            unsigned max_insert = ds.strstart + ds.lookahead - MIN_MATCH;
            int flush = ct_tally(state, static_cast<int>(ds.strstart - 1 - prev_match),
                                 static_cast<int>(ds.prev_length - MIN_MATCH));
            // The match began one byte back; its first two strings are already in the chains.
            ds.lookahead -= ds.prev_length - 1;
            ds.prev_length -= 2;
            do {
                if (++ds.strstart <= max_insert)
                    insert_string(ds, ds.strstart);
            } while (--ds.prev_length != 0);
            ds.strstart++;
            match_available = 0;
            match_length = MIN_MATCH - 1;
            if (flush) {
                flush_current(state, 0);
                ds.block_start = ds.strstart;
            }
        } else if (match_available) {
            // The previous byte had no better match: it goes out as a literal.
            if (ct_tally(state, 0, ds.window[ds.strstart - 1])) {
                flush_current(state, 0);
                ds.block_start = ds.strstart;
            }
            ds.strstart++;
            ds.lookahead--;
        } else {
            // Keep this position's match pending and look at the next one.
            match_available = 1;
            ds.strstart++;
            ds.lookahead--;
        }
        // Also at the end of input: the slide keeps the position where a scan stays inside.
        if (ds.lookahead < MIN_LOOKAHEAD)
            fill_window(state);
    }
    if (match_available && !state.bs.failed)
        ct_tally(state, 0, ds.window[ds.strstart - 1]);
    return flush_current(state, 1);
}

namespace {

struct BufferSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
    std::vector<unsigned char>* out;
};

unsigned readBuffer(TState& state, char* buf, unsigned size)
{
    BufferSource* source = static_cast<BufferSource*>(state.param);
    std::size_t left = source->size - source->position;
    unsigned n = left < size ? static_cast<unsigned>(left) : size;
    if (n)
        std::memcpy(buf, source->data + source->position, n);
    source->position += n;
    return n;
}

unsigned flushBuffer(void* param, const char* buf, unsigned* size)
{
    BufferSource* source = static_cast<BufferSource*>(param);
    unsigned n = *size;
    source->out->insert(source->out->end(), reinterpret_cast<const unsigned char*>(buf),
                        reinterpret_cast<const unsigned char*>(buf) + n);
    *size = 0;
    return n;
}

} // namespace

std::string deflateBytes(TState& state, const unsigned char* data, std::size_t size, int level,
                         std::vector<unsigned char>& out, std::uint16_t* entryFlags,
                         std::uint16_t* internalAttributes)
{
    out.clear();
    BufferSource source{data, data ? size : 0, 0, &out};
    std::vector<char> buffer(OUTPUT_BUFSIZE);
    std::uint16_t flags = 0;
    std::uint16_t attributes = 0;  // as the zip writer: never classified

    // What the zip writer resets before each entry.
    state.err = nullptr;
    state.param = &source;
    state.readfunc = readBuffer;
    state.flush_outbuf = flushBuffer;
    state.level = level;
    state.ts.static_dtree[0].dl = 0;
    state.ds.window_size = 0;
    bi_init(state, buffer.data(), OUTPUT_BUFSIZE, 1);
    ct_init(state, internalAttributes ? internalAttributes : &attributes);
    lm_init(state, level, entryFlags ? entryFlags : &flags);
    std::uint64_t length = deflate(state);
    state.param = nullptr;

    if (state.err)
        return state.err;
    if (length != out.size())
        return "compressed length differs from the bytes written";
    return std::string();
}

} // namespace svtrengine
