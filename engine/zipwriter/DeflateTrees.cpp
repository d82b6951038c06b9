// Huffman trees, block coding and bit output of the deflate compressor. The codes, code lengths
// and block formats are RFC 1951's; the choice between stored, fixed and dynamic blocks is by
// the smallest estimate.
#include "zipwriter/Deflate.h"

#include <cstring>

namespace svtrengine {

namespace {

const int extra_lbits[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int extra_dbits[D_CODES] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const int extra_blbits[BL_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
const std::uint8_t bl_order[BL_CODES] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum { STORED_BLOCK = 0, STATIC_TREES = 1, DYN_TREES = 2 };
enum { REP_3_6 = 16, REPZ_3_10 = 17, REPZ_11_138 = 18 };
const int Buf_size = 16;  // bits stored at a time

// Hands the output buffer to the flush callback. A callback that does not take every byte
// stops all later output: the pending bytes are dropped (never left counted in the buffer,
// where the next byte would land past its end) and the entry gets an error text.
void flush_outbuf(TState& state)
{
    TBitState& bs = state.bs;
    if (bs.failed) {
        bs.out_offset = 0;
        return;
    }
    if (bs.out_offset == 0)
        return;
    unsigned asked = bs.out_offset;
    unsigned wrote = state.flush_outbuf ? state.flush_outbuf(state.param, bs.out_buf, &bs.out_offset) : 0;
    if (wrote != asked || bs.out_offset != 0) {
        bs.failed = true;
        Assert(state, false, "flush failed: output not written");
    }
    bs.out_offset = 0;
}

void put_byte(TState& state, unsigned b)
{
    TBitState& bs = state.bs;
    if (bs.failed)
        return;
    if (bs.out_offset >= bs.out_size)
        flush_outbuf(state);
    if (bs.failed)
        return;
    bs.out_buf[bs.out_offset++] = static_cast<char>(b & 0xFF);
}

void put_short(TState& state, unsigned w)
{
    TBitState& bs = state.bs;
    if (bs.failed)
        return;
    if (bs.out_offset + 1 >= bs.out_size)
        flush_outbuf(state);
    if (bs.failed)
        return;
    bs.out_buf[bs.out_offset++] = static_cast<char>(w & 0xFF);
    bs.out_buf[bs.out_offset++] = static_cast<char>((w >> 8) & 0xFF);
}

inline void send_code(TState& state, int c, const ct_data* tree)
{
    send_bits(state, tree[c].fc, tree[c].dl);
}

inline int d_code(const TTreeState& ts, unsigned dist)
{
    return dist < 256 ? ts.dist_code[dist] : ts.dist_code[256 + (dist >> 7)];
}

inline bool smaller(const ct_data* tree, const std::uint8_t* depth, int n, int m)
{
    return tree[n].fc < tree[m].fc || (tree[n].fc == tree[m].fc && depth[n] <= depth[m]);
}

// Restores the heap property from node k down, for the tree being built.
void pqdownheap(TState& state, const ct_data* tree, int k)
{
    TTreeState& ts = state.ts;
    int v = ts.heap[k];
    int j = k << 1;
    while (j <= ts.heap_len) {
        if (j < ts.heap_len && smaller(tree, ts.depth, ts.heap[j + 1], ts.heap[j]))
            j++;
        if (smaller(tree, ts.depth, v, ts.heap[j]))
            break;
        ts.heap[k] = ts.heap[j];
        k = j;
        j <<= 1;
    }
    ts.heap[k] = v;
}

// Code lengths from the built tree, limited to the tree's maximum, and the block estimates.
void gen_bitlen(TState& state, tree_desc* desc)
{
    TTreeState& ts = state.ts;
    ct_data* tree = desc->dyn_tree;
    const int* extra = desc->extra_bits;
    int base = desc->extra_base;
    int max_code = desc->max_code;
    int max_length = desc->max_length;
    const ct_data* stree = desc->static_tree;
    int overflow = 0;

    for (int bits = 0; bits <= MAX_BITS; bits++)
        ts.bl_count[bits] = 0;

    // The root's length is 0; each node is one longer than its parent.
    tree[ts.heap[ts.heap_max]].dl = 0;
    int h;
    for (h = ts.heap_max + 1; h < HEAP_SIZE; h++) {
        int n = ts.heap[h];
        int bits = tree[tree[n].dl].dl + 1;
        if (bits > max_length) {
            bits = max_length;
            overflow++;
        }
        tree[n].dl = static_cast<std::uint16_t>(bits);
        if (n > max_code)
            continue;  // not a leaf
        ts.bl_count[bits]++;
        int xbits = n >= base ? extra[n - base] : 0;
        std::uint64_t f = tree[n].fc;
        ts.opt_len += f * static_cast<std::uint64_t>(bits + xbits);
        if (stree)
            ts.static_len += f * static_cast<std::uint64_t>(stree[n].dl + xbits);
    }
    if (overflow == 0)
        return;

    // Move leaves down from the deepest allowed level until the lengths form a prefix code again.
    do {
        int bits = max_length - 1;
        while (ts.bl_count[bits] == 0)
            bits--;
        ts.bl_count[bits]--;
        ts.bl_count[bits + 1] += 2;
        ts.bl_count[max_length]--;
        overflow -= 2;
    } while (overflow > 0);

    // Give the lengths back to the leaves, the most frequent getting the shortest.
    for (int bits = max_length; bits != 0; bits--) {
        int n = ts.bl_count[bits];
        while (n != 0) {
            int m = ts.heap[--h];
            if (m > max_code)
                continue;
            if (tree[m].dl != bits) {
                ts.opt_len += (static_cast<std::uint64_t>(bits) - tree[m].dl) * tree[m].fc;
                tree[m].dl = static_cast<std::uint16_t>(bits);
            }
            n--;
        }
    }
}

// The run-length coded lengths of a tree, counted into the bit-length tree.
void scan_tree(TState& state, ct_data* tree, int max_code)
{
    TTreeState& ts = state.ts;
    int prevlen = -1;
    int nextlen = tree[0].dl;
    int count = 0;
    int max_count = 7;
    int min_count = 4;
    if (nextlen == 0) {
        max_count = 138;
        min_count = 3;
    }
    tree[max_code + 1].dl = 0xFFFF;  // guard
    for (int n = 0; n <= max_code; n++) {
        int curlen = nextlen;
        nextlen = tree[n + 1].dl;
        if (++count < max_count && curlen == nextlen)
            continue;
        if (count < min_count) {
            ts.bl_tree[curlen].fc = static_cast<std::uint16_t>(ts.bl_tree[curlen].fc + count);
        } else if (curlen != 0) {
            if (curlen != prevlen)
                ts.bl_tree[curlen].fc++;
            ts.bl_tree[REP_3_6].fc++;
        } else if (count <= 10) {
            ts.bl_tree[REPZ_3_10].fc++;
        } else {
            ts.bl_tree[REPZ_11_138].fc++;
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0) {
            max_count = 138;
            min_count = 3;
        } else if (curlen == nextlen) {
            max_count = 6;
            min_count = 3;
        } else {
            max_count = 7;
            min_count = 4;
        }
    }
}

// Sends a tree's lengths in the run-length code, with the bit-length tree's codes.
void send_tree(TState& state, const ct_data* tree, int max_code)
{
    TTreeState& ts = state.ts;
    int prevlen = -1;
    int nextlen = tree[0].dl;
    int count = 0;
    int max_count = 7;
    int min_count = 4;
    if (nextlen == 0) {
        max_count = 138;
        min_count = 3;
    }
    // tree[max_code + 1] still holds the guard scan_tree set.
    for (int n = 0; n <= max_code; n++) {
        int curlen = nextlen;
        nextlen = tree[n + 1].dl;
        if (++count < max_count && curlen == nextlen)
            continue;
        if (count < min_count) {
            do {
                send_code(state, curlen, ts.bl_tree);
            } while (--count != 0);
        } else if (curlen != 0) {
            if (curlen != prevlen) {
                send_code(state, curlen, ts.bl_tree);
                count--;
            }
            Assert(state, count >= 3 && count <= 6, " 3_6?");
            send_code(state, REP_3_6, ts.bl_tree);
            send_bits(state, count - 3, 2);
        } else if (count <= 10) {
            send_code(state, REPZ_3_10, ts.bl_tree);
            send_bits(state, count - 3, 3);
        } else {
            send_code(state, REPZ_11_138, ts.bl_tree);
            send_bits(state, count - 11, 7);
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0) {
            max_count = 138;
            min_count = 3;
        } else if (curlen == nextlen) {
            max_count = 6;
            min_count = 3;
        } else {
            max_count = 7;
            min_count = 4;
        }
    }
}

} // namespace

unsigned bi_reverse(unsigned code, int len)
{
    unsigned res = 0;
    do {
        res |= code & 1;
        code >>= 1;
        res <<= 1;
    } while (--len > 0);
    return res >> 1;
}

void bi_init(TState& state, char* tgt_buf, unsigned tgt_size, int flsh_allowed)
{
    TBitState& bs = state.bs;
    bs.out_buf = tgt_buf;
    bs.out_size = tgt_size;
    bs.out_offset = 0;
    bs.flush_flg = flsh_allowed;
    bs.bi_buf = 0;
    bs.bi_valid = 0;
    bs.bits_sent = 0;
    bs.failed = false;
}

void send_bits(TState& state, int value, int length)
{
    TBitState& bs = state.bs;
    Assert(state, length > 0 && length <= 15, "invalid length");
    bs.bits_sent += static_cast<std::uint64_t>(length);
    // The buffer keeps at most 16 bits between calls, so 16 + 15 fit its 32.
    bs.bi_buf |= static_cast<unsigned>(value) << bs.bi_valid;
    bs.bi_valid += length;
    if (bs.bi_valid > Buf_size) {
        put_short(state, bs.bi_buf & 0xFFFF);
        bs.bi_valid -= Buf_size;
        bs.bi_buf >>= Buf_size;
    }
}

void bi_windup(TState& state)
{
    TBitState& bs = state.bs;
    if (bs.bi_valid > 8)
        put_short(state, bs.bi_buf);
    else if (bs.bi_valid > 0)
        put_byte(state, bs.bi_buf);
    if (bs.flush_flg)
        flush_outbuf(state);
    bs.bi_buf = 0;
    bs.bi_valid = 0;
    bs.bits_sent = (bs.bits_sent + 7) & ~static_cast<std::uint64_t>(7);
}

void copy_block(TState& state, const char* block, unsigned len, int header)
{
    TBitState& bs = state.bs;
    bi_windup(state);
    if (header) {
        put_short(state, len & 0xFFFF);
        put_short(state, ~len & 0xFFFF);
        bs.bits_sent += 2 * 16;
    }
    if (bs.flush_flg) {
        // The block goes from the window straight to the callback, without a copy.
        flush_outbuf(state);
        if (!bs.failed && len != 0) {
            unsigned count = len;
            unsigned wrote = state.flush_outbuf ? state.flush_outbuf(state.param, block, &count) : 0;
            if (wrote != len || count != 0) {
                bs.failed = true;
                Assert(state, false, "flush failed: output not written");
            }
        }
    } else {
        // Without flushing at alignment the block passes through the buffer.
        for (unsigned i = 0; i < len && !bs.failed; i++)
            put_byte(state, static_cast<unsigned char>(block[i]));
    }
    bs.bits_sent += static_cast<std::uint64_t>(len) << 3;
}

void init_block(TState& state)
{
    TTreeState& ts = state.ts;
    for (int n = 0; n < L_CODES; n++)
        ts.dyn_ltree[n].fc = 0;
    for (int n = 0; n < D_CODES; n++)
        ts.dyn_dtree[n].fc = 0;
    for (int n = 0; n < BL_CODES; n++)
        ts.bl_tree[n].fc = 0;
    ts.dyn_ltree[END_BLOCK].fc = 1;
    ts.opt_len = 0;
    ts.static_len = 0;
    ts.last_lit = 0;
    ts.last_dist = 0;
    ts.last_flags = 0;
    ts.flags = 0;
    ts.flag_bit = 1;
}

void ct_init(TState& state, std::uint16_t* attr)
{
    TTreeState& ts = state.ts;
    ts.file_type = attr;
    ts.cmpr_bytelen = 0;
    ts.cmpr_len_bits = 0;
    ts.input_len = 0;
    ts.l_desc = {ts.dyn_ltree, ts.static_ltree, extra_lbits, LITERALS + 1, L_CODES, MAX_BITS, 0};
    ts.d_desc = {ts.dyn_dtree, ts.static_dtree, extra_dbits, 0, D_CODES, MAX_BITS, 0};
    ts.bl_desc = {ts.bl_tree, nullptr, extra_blbits, 0, BL_CODES, MAX_BL_BITS, 0};

    // Always start from an empty block: an entry stopped by a failed flush leaves one half full.
    init_block(state);
    if (ts.static_dtree[0].dl != 0)
        return;  // tables and static trees are built

    int length = 0;
    int code;
    for (code = 0; code < LENGTH_CODES - 1; code++) {
        ts.base_length[code] = length;
        for (int n = 0; n < (1 << extra_lbits[code]); n++)
            ts.length_code[length++] = static_cast<std::uint8_t>(code);
    }
    Assert(state, length == 256, "ct_init: length != 256");
    // Length 258 has a code of its own; it overwrites the last entry, which code 27 would give.
    ts.length_code[length - 1] = static_cast<std::uint8_t>(code);
    ts.base_length[code] = MAX_MATCH - MIN_MATCH;

    int dist = 0;
    for (code = 0; code < 16; code++) {
        ts.base_dist[code] = dist;
        for (int n = 0; n < (1 << extra_dbits[code]); n++)
            ts.dist_code[dist++] = static_cast<std::uint8_t>(code);
    }
    Assert(state, dist == 256, "ct_init: dist != 256");
    dist >>= 7;  // from now on, distances are counted in 128s
    for (; code < D_CODES; code++) {
        ts.base_dist[code] = dist << 7;
        for (int n = 0; n < (1 << (extra_dbits[code] - 7)); n++)
            ts.dist_code[256 + dist++] = static_cast<std::uint8_t>(code);
    }
    Assert(state, dist == 256, "ct_init: 256+dist != 512");

    for (int bits = 0; bits <= MAX_BITS; bits++)
        ts.bl_count[bits] = 0;
    int n = 0;
    while (n <= 143) ts.static_ltree[n++].dl = 8, ts.bl_count[8]++;
    while (n <= 255) ts.static_ltree[n++].dl = 9, ts.bl_count[9]++;
    while (n <= 279) ts.static_ltree[n++].dl = 7, ts.bl_count[7]++;
    while (n <= 287) ts.static_ltree[n++].dl = 8, ts.bl_count[8]++;
    // Codes 286 and 287 never occur but take part in the canonical code.
    gen_codes(state, ts.static_ltree, L_CODES + 1);
    for (n = 0; n < D_CODES; n++) {
        ts.static_dtree[n].dl = 5;
        ts.static_dtree[n].fc = static_cast<std::uint16_t>(bi_reverse(static_cast<unsigned>(n), 5));
    }
}

void gen_codes(TState& state, ct_data* tree, int max_code)
{
    TTreeState& ts = state.ts;
    std::uint16_t next_code[MAX_BITS + 1];
    unsigned code = 0;
    for (int bits = 1; bits <= MAX_BITS; bits++) {
        code = (code + ts.bl_count[bits - 1]) << 1;
        next_code[bits] = static_cast<std::uint16_t>(code);
    }
    Assert(state, code + ts.bl_count[MAX_BITS] - 1 == (1u << MAX_BITS) - 1, "inconsistent bit counts");
    for (int n = 0; n <= max_code; n++) {
        int len = tree[n].dl;
        if (len == 0)
            continue;
        tree[n].fc = static_cast<std::uint16_t>(bi_reverse(next_code[len]++, len));
    }
}

void build_tree(TState& state, tree_desc* desc)
{
    TTreeState& ts = state.ts;
    ct_data* tree = desc->dyn_tree;
    const ct_data* stree = desc->static_tree;
    int elems = desc->elems;
    int max_code = -1;

    // The heap holds the used symbols, least frequent first; heap[0] is not used.
    ts.heap_len = 0;
    ts.heap_max = HEAP_SIZE;
    for (int n = 0; n < elems; n++) {
        if (tree[n].fc != 0) {
            ts.heap[++ts.heap_len] = max_code = n;
            ts.depth[n] = 0;
        } else {
            tree[n].dl = 0;
        }
    }

    // At least two codes of non-zero frequency, so that every used symbol gets a code of at
    // least one bit; the forced ones are never sent, so they do not count in the estimates.
    while (ts.heap_len < 2) {
        int node = ts.heap[++ts.heap_len] = (max_code < 2 ? ++max_code : 0);
        tree[node].fc = 1;
        ts.depth[node] = 0;
        ts.opt_len--;
        if (stree)
            ts.static_len -= stree[node].dl;
    }
    desc->max_code = max_code;

    for (int n = ts.heap_len / 2; n >= 1; n--)
        pqdownheap(state, tree, n);

    // Join the two least frequent nodes until one is left; the sorted order goes to the top
    // of the heap array for gen_bitlen.
    int node = elems;
    do {
        int n = ts.heap[1];
        ts.heap[1] = ts.heap[ts.heap_len--];
        pqdownheap(state, tree, 1);
        int m = ts.heap[1];
        ts.heap[--ts.heap_max] = n;
        ts.heap[--ts.heap_max] = m;
        tree[node].fc = static_cast<std::uint16_t>(tree[n].fc + tree[m].fc);
        ts.depth[node] = static_cast<std::uint8_t>((ts.depth[n] >= ts.depth[m] ? ts.depth[n] : ts.depth[m]) + 1);
        tree[n].dl = tree[m].dl = static_cast<std::uint16_t>(node);
        ts.heap[1] = node++;
        pqdownheap(state, tree, 1);
    } while (ts.heap_len >= 2);
    ts.heap[--ts.heap_max] = ts.heap[1];

    gen_bitlen(state, desc);
    gen_codes(state, tree, max_code);
}

int build_bl_tree(TState& state)
{
    TTreeState& ts = state.ts;
    scan_tree(state, ts.dyn_ltree, ts.l_desc.max_code);
    scan_tree(state, ts.dyn_dtree, ts.d_desc.max_code);
    build_tree(state, &ts.bl_desc);
    // Trailing zero lengths in bl_order are not sent; at least 4 are.
    int max_blindex;
    for (max_blindex = BL_CODES - 1; max_blindex >= 3; max_blindex--) {
        if (ts.bl_tree[bl_order[max_blindex]].dl != 0)
            break;
    }
    ts.opt_len += 3 * (static_cast<std::uint64_t>(max_blindex) + 1) + 5 + 5 + 4;
    return max_blindex;
}

void send_all_trees(TState& state, int lcodes, int dcodes, int blcodes)
{
    TTreeState& ts = state.ts;
    Assert(state, lcodes >= 257 && dcodes >= 1 && blcodes >= 4, "not enough codes");
    Assert(state, lcodes <= L_CODES && dcodes <= D_CODES && blcodes <= BL_CODES, "too many codes");
    send_bits(state, lcodes - 257, 5);
    send_bits(state, dcodes - 1, 5);
    send_bits(state, blcodes - 4, 4);
    for (int rank = 0; rank < blcodes; rank++)
        send_bits(state, ts.bl_tree[bl_order[rank]].dl, 3);
    send_tree(state, ts.dyn_ltree, lcodes - 1);
    send_tree(state, ts.dyn_dtree, dcodes - 1);
}

void compress_block(TState& state, const ct_data* ltree, const ct_data* dtree)
{
    TTreeState& ts = state.ts;
    unsigned lx = 0, dx = 0, fx = 0;
    std::uint8_t flag = 0;
    if (ts.last_lit != 0) {
        do {
            if ((lx & 7) == 0)
                flag = ts.flag_buf[fx++];
            unsigned lc = ts.l_buf[lx++];
            if ((flag & 1) == 0) {
                send_code(state, static_cast<int>(lc), ltree);
            } else {
                int code = ts.length_code[lc];
                send_code(state, code + LITERALS + 1, ltree);
                int extra = extra_lbits[code];
                if (extra != 0)
                    send_bits(state, static_cast<int>(lc) - ts.base_length[code], extra);
                unsigned dist = ts.d_buf[dx++];
                code = d_code(ts, dist);
                Assert(state, code < D_CODES, "bad d_code");
                send_code(state, code, dtree);
                extra = extra_dbits[code];
                if (extra != 0)
                    send_bits(state, static_cast<int>(dist) - ts.base_dist[code], extra);
            }
            flag >>= 1;
        } while (lx < ts.last_lit);
    }
    send_code(state, END_BLOCK, ltree);
}

void set_file_type(TState& state)
{
    TTreeState& ts = state.ts;
    unsigned long bin_freq = 0, ascii_freq = 0;
    int n = 0;
    while (n < 7)
        bin_freq += ts.dyn_ltree[n++].fc;
    while (n < 128)
        ascii_freq += ts.dyn_ltree[n++].fc;
    while (n < LITERALS)
        bin_freq += ts.dyn_ltree[n++].fc;
    *ts.file_type = bin_freq > (ascii_freq >> 2) ? BINARY : ASCII;
}

int ct_tally(TState& state, int dist, int lc)
{
    TTreeState& ts = state.ts;
    ts.l_buf[ts.last_lit++] = static_cast<std::uint8_t>(lc);
    if (dist == 0) {
        ts.dyn_ltree[lc].fc++;
    } else {
        dist--;  // distances are kept as distance - 1
        Assert(state,
               static_cast<unsigned>(dist) < static_cast<unsigned>(MAX_DIST)
                   && static_cast<unsigned>(lc) <= static_cast<unsigned>(MAX_MATCH - MIN_MATCH)
                   && d_code(ts, static_cast<unsigned>(dist)) < D_CODES,
               "ct_tally: bad match");
        ts.dyn_ltree[ts.length_code[lc] + LITERALS + 1].fc++;
        ts.dyn_dtree[d_code(ts, static_cast<unsigned>(dist))].fc++;
        ts.d_buf[ts.last_dist++] = static_cast<std::uint16_t>(dist);
        ts.flags |= ts.flag_bit;
    }
    ts.flag_bit = static_cast<std::uint8_t>(ts.flag_bit << 1);
    if ((ts.last_lit & 7) == 0) {
        ts.flag_buf[ts.last_flags++] = ts.flags;
        ts.flags = 0;
        ts.flag_bit = 1;
    }
    // Every 4096 entries: end the block early when it is mostly literals and already codes
    // to less than half its bytes, so the next block gets trees of its own.
    if (state.level > 2 && (ts.last_lit & 0xFFF) == 0) {
        std::uint64_t out_length = static_cast<std::uint64_t>(ts.last_lit) * 8;
        std::uint64_t in_length = static_cast<std::uint64_t>(static_cast<long>(state.ds.strstart) - state.ds.block_start);
        for (int dcode = 0; dcode < D_CODES; dcode++)
            out_length += static_cast<std::uint64_t>(ts.dyn_dtree[dcode].fc) * (5 + extra_dbits[dcode]);
        out_length >>= 3;
        if (ts.last_dist < ts.last_lit / 2 && out_length < in_length / 2)
            return 1;
    }
    return ts.last_lit == LIT_BUFSIZE - 1 || ts.last_dist == DIST_BUFSIZE;
}

std::uint64_t flush_block(TState& state, const char* buf, std::uint64_t stored_len, int eof)
{
    TTreeState& ts = state.ts;
    ts.flag_buf[ts.last_flags] = ts.flags;  // the flags of the last (at most 8) entries
    if (ts.file_type && *ts.file_type == UNKNOWN)
        set_file_type(state);

    build_tree(state, &ts.l_desc);
    build_tree(state, &ts.d_desc);
    int max_blindex = build_bl_tree(state);

    std::uint64_t opt_lenb = (ts.opt_len + 3 + 7) >> 3;
    std::uint64_t static_lenb = (ts.static_len + 3 + 7) >> 3;
    ts.input_len += stored_len;
    if (static_lenb <= opt_lenb)
        opt_lenb = static_lenb;

    // A stored block needs its bytes still in the window, and its length must fit 16 bits.
    if (stored_len + 4 <= opt_lenb && buf != nullptr && stored_len <= 0xFFFF) {
        send_bits(state, (STORED_BLOCK << 1) + eof, 3);
        ts.cmpr_len_bits = (ts.cmpr_len_bits + 3 + 7) & ~static_cast<std::uint64_t>(7);
        ts.cmpr_bytelen += (ts.cmpr_len_bits >> 3) + stored_len + 4;
        ts.cmpr_len_bits = 0;
        copy_block(state, buf, static_cast<unsigned>(stored_len), 1);
    } else if (static_lenb == opt_lenb) {
        send_bits(state, (STATIC_TREES << 1) + eof, 3);
        compress_block(state, ts.static_ltree, ts.static_dtree);
        ts.cmpr_len_bits += 3 + ts.static_len;
        ts.cmpr_bytelen += ts.cmpr_len_bits >> 3;
        ts.cmpr_len_bits &= 7;
    } else {
        send_bits(state, (DYN_TREES << 1) + eof, 3);
        send_all_trees(state, ts.l_desc.max_code + 1, ts.d_desc.max_code + 1, max_blindex + 1);
        compress_block(state, ts.dyn_ltree, ts.dyn_dtree);
        ts.cmpr_len_bits += 3 + ts.opt_len;
        ts.cmpr_bytelen += ts.cmpr_len_bits >> 3;
        ts.cmpr_len_bits &= 7;
    }
    Assert(state, (ts.cmpr_bytelen << 3) + ts.cmpr_len_bits == state.bs.bits_sent, "bad compressed size");
    init_block(state);

    if (eof) {
        bi_windup(state);
        ts.cmpr_len_bits += 7;  // align on a byte boundary
    }
    return ts.cmpr_bytelen + (ts.cmpr_len_bits >> 3);
}

} // namespace svtrengine
