// The zip writer's own deflate compressor: one entry's data in, one raw deflate stream
// (RFC 1951, no zlib or gzip wrapper) out, in a single pass. Input is pulled through a read
// callback, output pushed through a flush callback in chunks of at most the output buffer's size.
//
// Per entry the caller resets the state (see deflateBytes, which does what the zip writer does)
// and calls bi_init, ct_init, lm_init and deflate in that order. Nothing here throws: a failed
// internal check records its message in TState::err and the entry is coded to its end; a flush
// callback that does not take every byte stops the compressor with an error text. The caller
// tests err after deflate and fails the entry when it is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace svtrengine {

struct TState;

// Delivers up to size bytes of the entry into buf; 0 or 0xFFFFFFFF ends the input, and so does
// a failed read. A count above size is a broken callback: it is recorded and ends the input.
typedef unsigned (*READFUNC)(TState& state, char* buf, unsigned size);
// Writes *size bytes from buf, sets *size to 0 once it has written them and returns the count
// written. Anything else (a short count, *size left in place) is a failed flush.
typedef unsigned (*FLUSHFUNC)(void* param, const char* buf, unsigned* size);

// A tree node: frequency while counting, then the code; parent while building, then the length.
struct ct_data {
    std::uint16_t fc;  // freq or code
    std::uint16_t dl;  // dad or len
};

struct tree_desc {
    ct_data* dyn_tree;
    ct_data* static_tree;      // null for the bit-length tree
    const int* extra_bits;
    int extra_base;            // first code with extra bits
    int elems;
    int max_length;            // longest code allowed
    int max_code;              // largest code in use
};

enum {
    MAX_BITS = 15,
    MAX_BL_BITS = 7,
    LENGTH_CODES = 29,
    LITERALS = 256,
    END_BLOCK = 256,
    L_CODES = LITERALS + 1 + LENGTH_CODES,  // 286
    D_CODES = 30,
    BL_CODES = 19,
    HEAP_SIZE = 2 * L_CODES + 1,            // 573
    LIT_BUFSIZE = 0x8000,
    DIST_BUFSIZE = LIT_BUFSIZE,
    WSIZE = 0x8000,
    WMASK = WSIZE - 1,
    HASH_BITS = 15,
    HASH_SIZE = 1 << HASH_BITS,
    HASH_MASK = HASH_SIZE - 1,
    H_SHIFT = 5,
    MIN_MATCH = 3,
    MAX_MATCH = 258,
    MIN_LOOKAHEAD = MAX_MATCH + MIN_MATCH + 1,  // 262
    MAX_DIST = WSIZE - MIN_LOOKAHEAD,           // 32506: farthest usable distance
    TOO_FAR = 4096,                             // a length-3 match farther than this is not used
    OUTPUT_BUFSIZE = 16384                      // the zip writer's output buffer
};

// Entry flag bits that lm_init sets.
const std::uint16_t FAST = 4;  // levels 1 and 2
const std::uint16_t SLOW = 2;  // levels 8 and 9
// Internal attributes: 0xFFFF asks set_file_type to classify the first block.
const std::uint16_t UNKNOWN = 0xFFFF;
const std::uint16_t BINARY = 0;
const std::uint16_t ASCII = 1;

struct TTreeState {
    ct_data dyn_ltree[HEAP_SIZE];
    ct_data dyn_dtree[2 * D_CODES + 1];
    ct_data static_ltree[L_CODES + 2];
    ct_data static_dtree[D_CODES];
    ct_data bl_tree[2 * BL_CODES + 1];

    tree_desc l_desc;
    tree_desc d_desc;
    tree_desc bl_desc;

    std::uint16_t bl_count[MAX_BITS + 1];
    int heap[2 * L_CODES + 1];
    int heap_len;
    int heap_max;
    std::uint8_t depth[2 * L_CODES + 1];

    std::uint8_t length_code[MAX_MATCH - MIN_MATCH + 1];
    std::uint8_t dist_code[512];
    int base_length[LENGTH_CODES];
    int base_dist[D_CODES];

    std::uint8_t l_buf[LIT_BUFSIZE];
    std::uint16_t d_buf[DIST_BUFSIZE];
    std::uint8_t flag_buf[LIT_BUFSIZE / 8];

    unsigned last_lit;
    unsigned last_dist;
    unsigned last_flags;
    std::uint8_t flags;
    std::uint8_t flag_bit;

    std::uint64_t opt_len;       // dynamic block length in bits
    std::uint64_t static_len;    // fixed-tree block length in bits
    std::uint64_t cmpr_bytelen;  // compressed length so far: whole bytes
    std::uint64_t cmpr_len_bits; // ... plus bits
    std::uint64_t input_len;
    std::uint16_t* file_type;    // the entry's internal attributes
};

struct TBitState {
    int flush_flg;               // flush the output buffer at every byte alignment
    unsigned bi_buf;             // filled from the low end
    int bi_valid;
    char* out_buf;
    unsigned out_offset;
    unsigned out_size;
    std::uint64_t bits_sent;
    bool failed;                 // a flush failed: nothing more is stored or handed on
};

struct TDeflateState {
    std::uint8_t window[2L * WSIZE];
    std::uint32_t prev[WSIZE];        // chain links, by position & WMASK
    std::uint32_t head[HASH_SIZE];    // chain heads, by hash
    std::uint32_t window_size;        // 0: not chosen yet
    long block_start;                 // negative once the block's start slid out of the window
    int sliding;
    unsigned ins_h;
    unsigned prev_length;
    unsigned strstart;
    unsigned match_start;
    int eofile;
    unsigned lookahead;
    unsigned max_chain_length;
    unsigned max_lazy_match;          // the insertion limit in deflate_fast
    unsigned good_match;
    int nice_match;
};

struct TState {
    void* param = nullptr;
    int level = 0;
    READFUNC readfunc = nullptr;
    FLUSHFUNC flush_outbuf = nullptr;
    TTreeState ts{};
    TBitState bs{};
    TDeflateState ds{};
    const char* err = nullptr;  // the message of the last failed check
};

// Records msg as the error text when cond is false; the work goes on.
inline void Assert(TState& state, bool cond, const char* msg)
{
    if (!cond)
        state.err = msg;
}

void bi_init(TState& state, char* tgt_buf, unsigned tgt_size, int flsh_allowed);
void ct_init(TState& state, std::uint16_t* attr);
void lm_init(TState& state, int pack_level, std::uint16_t* flags);
// The compressed length of the whole entry in bytes.
std::uint64_t deflate(TState& state);

// Internal operations, visible to the tests.
std::uint64_t deflate_fast(TState& state);
unsigned longest_match(TState& state, unsigned cur_match);
void fill_window(TState& state);
int ct_tally(TState& state, int dist, int lc);
std::uint64_t flush_block(TState& state, const char* buf, std::uint64_t stored_len, int eof);
void init_block(TState& state);
void build_tree(TState& state, tree_desc* desc);
void gen_codes(TState& state, ct_data* tree, int max_code);
unsigned bi_reverse(unsigned code, int len);
int build_bl_tree(TState& state);
void send_all_trees(TState& state, int lcodes, int dcodes, int blcodes);
void compress_block(TState& state, const ct_data* ltree, const ct_data* dtree);
void send_bits(TState& state, int value, int length);
void bi_windup(TState& state);
void copy_block(TState& state, const char* block, unsigned len, int header);
void set_file_type(TState& state);

// Compresses size bytes at data into out (replacing its content) with the given level,
// resetting the state for a new entry exactly as the zip writer does. The state may be reused
// for any number of entries. Returns the error text (empty on success). A byte buffer is all
// it needs, so a fuzz harness can drive it.
std::string deflateBytes(TState& state, const unsigned char* data, std::size_t size, int level,
                         std::vector<unsigned char>& out, std::uint16_t* entryFlags = nullptr,
                         std::uint16_t* internalAttributes = nullptr);

} // namespace svtrengine
