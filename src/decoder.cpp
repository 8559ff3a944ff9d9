#include "decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(DECRUSH_AVX2)
#include <immintrin.h>
#elif defined(DECRUSH_SSSE3)
#include <tmmintrin.h>
#elif defined(DECRUSH_SSE2)
#include <emmintrin.h>
#endif

// On x86-64 the newer paths are compiled for their instructions alone, so
// that the rest of the program runs on any processor; WebAssembly has them
// from the build's flags.
#if defined(__x86_64__)
#define DECRUSH_COMPILE_FOR(features) [[gnu::target(features)]]
#else
#define DECRUSH_COMPILE_FOR(features)
#endif
// Helpers are inlined into their path, and compiled for its instructions.
#define DECRUSH_TARGET(features) DECRUSH_COMPILE_FOR(features) [[gnu::always_inline]]

namespace decoder {

namespace {

// Byte values whose meaning is not just "write my lowered character".
constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char top_bit = 0x80;

constexpr bool is_line_end(unsigned char b) { return (b & 0x7F) == cr; }

// 0x0A and 0x8A: a line feed is written, but the line goes on.
constexpr bool is_line_feed(unsigned char b) { return (b & 0x7F) == lf; }

constexpr unsigned char lowered(unsigned char b)
{
    const unsigned char c = b & 0x7F;
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr unsigned advance(unsigned column)
{
    return column < field_column ? column + 1 : field_column;
}

// Converts one byte. Every line feed written, the one for a line end and
// the one that 0x0A and 0x8A stand for, is stored as CR LF.
inline unsigned char *decode_byte(unsigned char b, unsigned char *out, unsigned &column)
{
    if (is_line_end(b)) {
        out[0] = cr;
        out[1] = lf;
        column = 0;
        return out + 2;
    }
    if ((b & top_bit) != 0 && !is_line_feed(b)) {
        // One fixed-size store of spaces; only the padding is kept. The
        // padding is never empty, so a line of 16 or more gets one space.
        std::memset(out, ' ', field_column);
        out += column < field_column ? field_column - column : 1;
        *out++ = lowered(b);
        column = field_column;
        return out;
    }
    const unsigned char c = lowered(b);
    if (c == lf) {
        out[0] = cr;
        out[1] = lf;
        out += 2;
    } else {
        *out++ = c;
    }
    column = advance(column);
    return out;
}

#if defined(DECRUSH_SSE2)

// In the SSE2 path each special byte (line end, line feed, field byte) is
// split in two. Its prefix, the padding of a field or the CR before a line
// feed, is written by a step of its own; its character, lowered, or LF for
// a line end, is copied with the plain run that follows it. A line end
// leaves the column at -1 (all ones), so that its copied LF brings it to 0.
enum prefix_kind : unsigned char { field_prefix, cr_prefix };

// The prefix of each byte value (what plain bytes get is never used).
constexpr std::array<unsigned char, 256> prefix_kinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        kinds[v] = is_line_end(b) || is_line_feed(b) ? cr_prefix : field_prefix;
    }
    return kinds;
}();

// How the column changes: column = (column & keep) | set.
constexpr std::array<unsigned, 256> column_keep = [] {
    std::array<unsigned, 256> keep{};
    for (unsigned v = 0; v < 256; ++v)
        keep[v] = is_line_feed(static_cast<unsigned char>(v)) ? ~0U : 0;
    return keep;
}();

constexpr std::array<unsigned, 256> column_set = [] {
    std::array<unsigned, 256> set{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        set[v] = is_line_end(b) ? ~0U : is_line_feed(b) ? 0 : field_column;
    }
    return set;
}();

// The length of a prefix, by its kind and the column before it: the padding
// of a field, or the one CR.
constexpr std::array<std::array<unsigned char, field_column + 1>, 2> prefix_lengths = [] {
    std::array<std::array<unsigned char, field_column + 1>, 2> lengths{};
    for (unsigned c = 0; c <= field_column; ++c) {
        lengths[field_prefix][c] =
            static_cast<unsigned char>(c < field_column ? field_column - c : 1);
        lengths[cr_prefix][c] = 1;
    }
    return lengths;
}();

// The prefix's bytes, by kind; a store of 16 lies within the room that the
// byte may use, and the bytes that follow overwrite what is not kept.
alignas(16) constexpr unsigned char prefix_bytes[2][16] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {cr, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};

// Branch-free, because which kind of special byte comes next is what a
// branch predictor guesses worst.
inline unsigned char *write_prefix(unsigned char b, unsigned char *out, unsigned &column)
{
    const unsigned kind = prefix_kinds[b];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_load_si128(reinterpret_cast<const __m128i *>(prefix_bytes[kind])));
    out += prefix_lengths[kind][column];
    column = (column & column_keep[b]) | column_set[b];
    return out;
}

// What 16 bytes become when copied: the low 7 bits, capitals lowered, and
// CR (a line end) turned into LF. Adding 0x3F moves "A" to "Z" onto the 26
// smallest signed values, so that one signed compare finds them.
inline __m128i copied16(__m128i v, __m128i line_end)
{
    const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    const __m128i shifted = _mm_add_epi8(low, _mm_set1_epi8(0x3F));
    const __m128i capital = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 26));
    const __m128i lowered = _mm_add_epi8(low, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    return _mm_xor_si128(lowered, _mm_and_si128(line_end, _mm_set1_epi8(cr ^ lf)));
}

// Copies LENGTH converted bytes, 16 at a time, and moves the column on.
inline unsigned char *copy_run(const unsigned char *from, std::size_t length, unsigned char *out,
                               unsigned &column)
{
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
    if (length > 32) [[unlikely]] {
        for (std::size_t done = 32; done < length; done += 16)
            std::memcpy(out + done, from + done, 16);
    }
    column = std::min(column + static_cast<unsigned>(length), field_column);
    return out + length;
}

#endif

// The scalar path: one byte at a time, as plainly as the conversion can be
// said. It is the reference that the tests hold every other path to, and the
// path for processors that have no vector one.
std::size_t decode_block_scalar(std::span<const unsigned char> in, unsigned char *out,
                                unsigned &column)
{
    unsigned char *o = out;
    unsigned col = column;
    for (const unsigned char b : in)
        o = decode_byte(b, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#if defined(DECRUSH_SSE2)

// The SSE2 path. Between two special bytes the output is the input lowered,
// byte for byte. So each 64-byte window of input is classified at once, as a
// bit mask of its special bytes, and converted at once into a small buffer;
// then each special byte writes its prefix and the run from it to the next
// one is copied from the buffer 16 bytes at a time. A run's stores may reach
// up to 32 bytes past its end (the output_room slack); the bytes that follow
// overwrite the excess. The last window ends at or before the end of the
// input, and the scalar step does the rest.
std::size_t decode_block_sse2(std::span<const unsigned char> in, unsigned char *out,
                              unsigned &column)
{
    constexpr std::size_t window = 64;
    const unsigned char *p = in.data();
    const unsigned char *const end = p + in.size();
    unsigned char *o = out;
    unsigned col = column;

    // The window converted, and room for a run's 16-byte loads to start
    // anywhere in it.
    alignas(16) unsigned char converted[window + 32] = {};

    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        std::uint64_t specials = 0;
        for (std::size_t at = 0; at < window; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
            const __m128i line_end = _mm_cmpeq_epi8(low, _mm_set1_epi8(cr));
            const __m128i feed = _mm_cmpeq_epi8(low, _mm_set1_epi8(lf));
            _mm_store_si128(reinterpret_cast<__m128i *>(converted + at), copied16(v, line_end));
            const __m128i special = _mm_or_si128(v, _mm_or_si128(line_end, feed));
            specials |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(special))} << at;
        }
        std::size_t start = 0;
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            o = copy_run(converted + start, at - start, o, col);
            o = write_prefix(p[at], o, col);
            start = at;
        }
        o = copy_run(converted + start, window - start, o, col);
    }
    for (; p != end; ++p)
        o = decode_byte(*p, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#endif

#if defined(DECRUSH_SSSE3)

// The expansion paths, SSSE3 and AVX2. Between special bytes the output is
// the input lowered, byte for byte; a special byte takes one more byte
// before its character (a space, or the CR of a line feed); and the first
// field of a line takes the spaces up to column 16. So each window of 64
// bytes is classified at once, then expanded 8 bytes at a time, each group
// by one shuffle from a table indexed by which of its bytes are special,
// and each first field's further spaces are opened in the output where the
// field falls: a store of spaces there, and the rest of the group stored
// again after them. Stores may reach 16 bytes past what they keep; what
// follows overwrites the excess.

constexpr std::size_t window = 64;
constexpr std::size_t group = 8;

// expansions[m]: the shuffle that turns a group's 8 (prefix, character)
// pairs into its output, when bit k of m says that byte k is special: each
// character, preceded by its prefix where the byte is special.
alignas(16) constexpr std::array<std::array<unsigned char, 16>, 256> expansions = [] {
    std::array<std::array<unsigned char, 16>, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned at = 0;
        for (unsigned k = 0; k < group; ++k) {
            if ((m >> k & 1) != 0)
                table[m][at++] = static_cast<unsigned char>(2 * k);
            table[m][at++] = static_cast<unsigned char>(2 * k + 1);
        }
        while (at < 16)
            table[m][at++] = 0x80;
    }
    return table;
}();

// The shuffle at sequence + s moves byte s of a vector, and those after it,
// to its start.
constexpr std::array<unsigned char, 32> sequence = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                    22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// What classifying a window gives: bit i of a mask and byte i of an array
// speak of byte i of the window, and byte 8g of a per-group array of group g.
struct classified {
    std::uint64_t specials; // bytes with a prefix: fields, line ends, line feeds
    std::uint64_t fields;
    std::uint64_t line_ends;
    std::uint64_t firsts; // the first field of each line
    // Per byte: the spaces that a first field adds beyond the one space
    // that every field has.
    alignas(32) std::array<unsigned char, window> added;
    // Per group, where it holds one first field: the field's offset in the
    // group's output, and the spaces that it adds.
    alignas(32) std::array<unsigned char, window> gap_at;
    alignas(32) std::array<unsigned char, window> gap_added;
};

// The first field of each line in the window. A line's start bit, when
// subtracted, borrows through the line's plain bytes up to its first field
// or its line end and clears that bit, and no further: the field bits so
// cleared are the first fields. The line carried into the window gets a
// start bit only while it is short enough to pad by more than one space.
constexpr std::uint64_t first_fields(std::uint64_t fields, std::uint64_t line_ends, unsigned column)
{
    const std::uint64_t starts = line_ends << 1 | (column < field_column - 1 ? 1 : 0);
    return fields & ~((fields | line_ends) - starts);
}

// Whether a group of 8 holds two first fields (from a line shorter than 8
// bytes): the bits of each byte, counted side by side.
constexpr bool crowded(std::uint64_t firsts)
{
    std::uint64_t counts = firsts - (firsts >> 1 & 0x5555555555555555);
    counts = (counts & 0x3333333333333333) + (counts >> 2 & 0x3333333333333333);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return ((counts + 0x7E7E7E7E7E7E7E7E) & 0x8080808080808080) != 0;
}

// The column after the window: the bytes after its last line end, or 16
// once a field follows that line end. A window without a line end is longer
// than 16 bytes, and leaves 16 too.
constexpr unsigned column_after(std::uint64_t fields, std::uint64_t line_ends)
{
    const auto since = static_cast<unsigned>(std::countl_zero(line_ends));
    const std::uint64_t up_to_last = since == 64 ? 0 : ~std::uint64_t{0} >> since;
    const unsigned after_field = (fields & ~up_to_last) != 0 ? field_column : 0;
    return std::max(std::min(since, field_column), after_field);
}

// A space before a field's character, CR before a line end's or a line
// feed's LF.
DECRUSH_TARGET("ssse3,popcnt") inline __m128i prefixes16(__m128i line)
{
    return _mm_xor_si128(_mm_set1_epi8(' '), _mm_and_si128(line, _mm_set1_epi8(' ' ^ cr)));
}

// Byte i all ones where bit i of BITS is set.
DECRUSH_TARGET("ssse3,popcnt") inline __m128i bytes_of16(unsigned bits)
{
    const __m128i spread =
        _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                         _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
}

// For each special byte, its offset in its group's output: its place in the
// group and the special bytes before it. SPECIAL is all ones at special
// bytes, so the sums within each group count down.
DECRUSH_TARGET("ssse3,popcnt") inline __m128i group_offsets16(__m128i special)
{
    __m128i sums = _mm_add_epi8(special, _mm_slli_epi64(special, 8));
    sums = _mm_add_epi8(sums, _mm_slli_epi64(sums, 16));
    sums = _mm_add_epi8(sums, _mm_slli_epi64(sums, 32));
    return _mm_sub_epi8(_mm_setr_epi8(-1, 0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6), sums);
}

// Byte 0 of each group of 8 set to the group's one nonzero byte, or 0 where
// all are 0 (a group with more than one is not read). On x86 the sum of
// the group's bytes does that in one instruction; WebAssembly has no such
// instruction, and folding the bytes together takes fewer steps than the
// sum would.
DECRUSH_TARGET("ssse3,popcnt") inline __m128i group_value16(__m128i v)
{
#if defined(__x86_64__)
    return _mm_sad_epu8(v, _mm_setzero_si128());
#else
    v = _mm_or_si128(v, _mm_srli_epi64(v, 8));
    v = _mm_or_si128(v, _mm_srli_epi64(v, 16));
    return _mm_or_si128(v, _mm_srli_epi64(v, 32));
#endif
}

// Classifies 64 bytes at P, 16 at a time, and gives each group's (prefix,
// character) pairs. COLUMN is the column before them.
DECRUSH_TARGET("ssse3,popcnt")
inline void classify_ssse3(const unsigned char *p, unsigned column, classified &c, __m128i pairs[8])
{
    __m128i line_ends[4];
    __m128i specials[4];
    c.specials = c.fields = c.line_ends = 0;
    for (std::size_t at = 0; at < 4; ++at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * at));
        const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
        const __m128i line_end = _mm_cmpeq_epi8(low, _mm_set1_epi8(cr));
        const __m128i line = _mm_or_si128(line_end, _mm_cmpeq_epi8(low, _mm_set1_epi8(lf)));
        const __m128i special = _mm_cmplt_epi8(_mm_or_si128(v, line), _mm_setzero_si128());
        const __m128i chars = copied16(v, line_end);
        const __m128i prefix = prefixes16(line);
        pairs[2 * at] = _mm_unpacklo_epi8(prefix, chars);
        pairs[2 * at + 1] = _mm_unpackhi_epi8(prefix, chars);
        const auto shift = 16 * at;
        c.line_ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(line_end))}
                       << shift;
        c.specials |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(special))}
                      << shift;
        c.fields |= std::uint64_t{static_cast<std::uint16_t>(
                        _mm_movemask_epi8(_mm_andnot_si128(line, special)))}
                    << shift;
        line_ends[at] = line_end;
        specials[at] = special;
    }
    c.firsts = first_fields(c.fields, c.line_ends, column);

    // The spaces a first field adds: 15 less its column, which is its
    // distance from the last line end before it. A running maximum of
    // (position + 17) at line ends, started from 16 less the column carried
    // in, less (position + 1), gives that at every byte, 0 where saturated.
    __m128i latest = _mm_set1_epi8(static_cast<char>(field_column - column));
    const __m128i place = _mm_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    for (std::size_t at = 0; at < 4; ++at) {
        const __m128i here = _mm_add_epi8(place, _mm_set1_epi8(static_cast<char>(16 * at)));
        __m128i run = _mm_and_si128(line_ends[at], _mm_add_epi8(here, _mm_set1_epi8(16)));
        run = _mm_max_epu8(run, _mm_slli_si128(run, 1));
        run = _mm_max_epu8(run, _mm_slli_si128(run, 2));
        run = _mm_max_epu8(run, _mm_slli_si128(run, 4));
        run = _mm_max_epu8(run, _mm_slli_si128(run, 8));
        run = _mm_max_epu8(run, latest);
        latest = _mm_shuffle_epi8(run, _mm_set1_epi8(15));
        const __m128i first = bytes_of16(static_cast<std::uint16_t>(c.firsts >> 16 * at));
        const __m128i added = _mm_and_si128(_mm_subs_epu8(run, here), first);
        const __m128i gap_at = _mm_and_si128(group_offsets16(specials[at]), first);
        _mm_store_si128(reinterpret_cast<__m128i *>(&c.added[16 * at]), added);
        _mm_store_si128(reinterpret_cast<__m128i *>(&c.gap_added[16 * at]), group_value16(added));
        _mm_store_si128(reinterpret_cast<__m128i *>(&c.gap_at[16 * at]), group_value16(gap_at));
    }
}

// Writes group G, from its PAIRS, at O, with at most one first field, and
// returns the end.
DECRUSH_TARGET("ssse3,popcnt")
inline unsigned char *expand_group(const classified &c, unsigned g, __m128i pairs, unsigned char *o)
{
    // The group's mask, times the 16 bytes of a table entry.
    const auto entry =
        static_cast<unsigned>((g == 0 ? c.specials << 4 : c.specials >> (group * g - 4)) & 0xFF0);
    const __m128i out = _mm_shuffle_epi8(
        pairs, _mm_load_si128(reinterpret_cast<const __m128i *>(expansions[0].data() + entry)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), out);
    // Without a first field, both are 0 and the stores below rewrite the
    // same bytes.
    const unsigned at = c.gap_at[group * g];
    const unsigned added = c.gap_added[group * g];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at), _mm_set1_epi8(' '));
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(o + at + added),
        _mm_shuffle_epi8(out, _mm_loadu_si128(reinterpret_cast<const __m128i *>(&sequence[at]))));
    return o + group + static_cast<unsigned>(std::popcount(entry)) + added;
}

// The same with any number of first fields.
DECRUSH_TARGET("ssse3,popcnt")
inline unsigned char *expand_crowded_group(const classified &c, unsigned g, __m128i pairs,
                                           unsigned char *o)
{
    const unsigned m = static_cast<unsigned>(c.specials >> (group * g)) & 0xFF;
    const __m128i out = _mm_shuffle_epi8(
        pairs, _mm_load_si128(reinterpret_cast<const __m128i *>(expansions[m].data())));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), out);
    unsigned added = 0;
    for (auto firsts = static_cast<unsigned>(c.firsts >> (group * g)) & 0xFF; firsts != 0;
         firsts &= firsts - 1) {
        const auto k = static_cast<unsigned>(std::countr_zero(firsts));
        const unsigned at = k + static_cast<unsigned>(std::popcount(m & ((1U << k) - 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at + added), _mm_set1_epi8(' '));
        added += c.added[group * g + k];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at + added),
                         _mm_shuffle_epi8(out, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                                   &sequence[at]))));
    }
    return o + group + static_cast<unsigned>(std::popcount(m)) + added;
}

// Writes the classified window at O, group G from PAIRS(G), and returns the
// end of its output. Lines shorter than a group are rare, and each first
// field then needs its own offset.
template <class pairs_of>
DECRUSH_TARGET("ssse3,popcnt")
inline unsigned char *expand(const classified &c, pairs_of pairs, unsigned char *o)
{
    if (crowded(c.firsts)) [[unlikely]] {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < window / group; ++g) {
            const auto firsts = static_cast<unsigned>(c.firsts >> (group * g)) & 0xFF;
            o = (firsts & (firsts - 1)) != 0 ? expand_crowded_group(c, g, pairs(g), o)
                                             : expand_group(c, g, pairs(g), o);
        }
        return o;
    }
#pragma GCC unroll 8
    for (std::size_t g = 0; g < window / group; ++g)
        o = expand_group(c, g, pairs(g), o);
    return o;
}

DECRUSH_COMPILE_FOR("ssse3,popcnt")
std::size_t decode_block_ssse3(std::span<const unsigned char> in, unsigned char *out,
                               unsigned &column)
{
    const unsigned char *p = in.data();
    const unsigned char *const end = p + in.size();
    unsigned char *o = out;
    unsigned col = column;
    classified c;
    __m128i pairs[8];
    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        classify_ssse3(p, col, c, pairs);
        o = expand(
            c, [&pairs](unsigned g) { return pairs[g]; }, o);
        col = column_after(c.fields, c.line_ends);
    }
    for (; p != end; ++p)
        o = decode_byte(*p, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#endif

#if defined(DECRUSH_AVX2)

#define DECRUSH_AVX2_TARGET DECRUSH_TARGET("avx2,bmi,bmi2,popcnt")

DECRUSH_AVX2_TARGET inline std::uint64_t mask64(__m256i first, __m256i second)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(second))} << 32;
}

DECRUSH_AVX2_TARGET inline __m256i characters32(__m256i low, __m256i line_end)
{
    const __m256i capital = _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 26),
                                              _mm256_add_epi8(low, _mm256_set1_epi8(0x3F)));
    const __m256i lowered = _mm256_add_epi8(low, _mm256_and_si256(capital, _mm256_set1_epi8(0x20)));
    return _mm256_xor_si256(lowered, _mm256_and_si256(line_end, _mm256_set1_epi8(cr ^ lf)));
}

DECRUSH_AVX2_TARGET inline __m256i prefixes32(__m256i line)
{
    return _mm256_xor_si256(_mm256_set1_epi8(' '),
                            _mm256_and_si256(line, _mm256_set1_epi8(' ' ^ cr)));
}

DECRUSH_AVX2_TARGET inline __m256i bytes_of32(std::uint32_t bits)
{
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

DECRUSH_AVX2_TARGET inline __m256i group_offsets32(__m256i special)
{
    __m256i sums = _mm256_add_epi8(special, _mm256_slli_epi64(special, 8));
    sums = _mm256_add_epi8(sums, _mm256_slli_epi64(sums, 16));
    sums = _mm256_add_epi8(sums, _mm256_slli_epi64(sums, 32));
    return _mm256_sub_epi8(_mm256_setr_epi8(-1, 0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6, -1, 0,
                                            1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6),
                           sums);
}

// The running maximum over 32 bytes, from LATEST (all its bytes equal).
DECRUSH_AVX2_TARGET inline __m256i running_max32(__m256i run, __m256i latest)
{
    run = _mm256_max_epu8(run, _mm256_slli_si256(run, 1));
    run = _mm256_max_epu8(run, _mm256_slli_si256(run, 2));
    run = _mm256_max_epu8(run, _mm256_slli_si256(run, 4));
    run = _mm256_max_epu8(run, _mm256_slli_si256(run, 8));
    // The shifts stay within each half: the low half's last byte, and
    // LATEST, reach the high half, and LATEST the low one.
    const __m256i low_last = _mm256_shuffle_epi8(run, _mm256_set1_epi8(15));
    return _mm256_max_epu8(run, _mm256_permute2x128_si256(latest, low_last, 0x20));
}

// The same classification as classify_ssse3, 32 bytes at a time. The
// pairs are unpacked within each 16-byte half: HALVES holds those of groups
// 0 and 2, 1 and 3, 4 and 6, then 5 and 7.
DECRUSH_AVX2_TARGET inline void classify_avx2(const unsigned char *p, unsigned column,
                                              classified &c, __m256i halves[4])
{
    __m256i line_ends[2];
    __m256i specials[2];
    __m256i lines[2];
    for (std::size_t at = 0; at < 2; ++at) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * at));
        const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x7F));
        const __m256i line_end = _mm256_cmpeq_epi8(low, _mm256_set1_epi8(cr));
        const __m256i line =
            _mm256_or_si256(line_end, _mm256_cmpeq_epi8(low, _mm256_set1_epi8(lf)));
        const __m256i chars = characters32(low, line_end);
        const __m256i prefix = prefixes32(line);
        halves[2 * at] = _mm256_unpacklo_epi8(prefix, chars);
        halves[2 * at + 1] = _mm256_unpackhi_epi8(prefix, chars);
        line_ends[at] = line_end;
        specials[at] = _mm256_cmpgt_epi8(_mm256_setzero_si256(), _mm256_or_si256(v, line));
        lines[at] = line;
    }
    c.line_ends = mask64(line_ends[0], line_ends[1]);
    c.specials = mask64(specials[0], specials[1]);
    c.fields = c.specials & ~mask64(lines[0], lines[1]);
    c.firsts = first_fields(c.fields, c.line_ends, column);

    __m256i latest = _mm256_set1_epi8(static_cast<char>(field_column - column));
    const __m256i place =
        _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    for (std::size_t at = 0; at < 2; ++at) {
        const __m256i here = _mm256_add_epi8(place, _mm256_set1_epi8(static_cast<char>(32 * at)));
        const __m256i run = running_max32(
            _mm256_and_si256(line_ends[at], _mm256_add_epi8(here, _mm256_set1_epi8(16))), latest);
        latest = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(run, _mm256_set1_epi8(15)), 0xFF);
        const __m256i first = bytes_of32(static_cast<std::uint32_t>(c.firsts >> 32 * at));
        const __m256i added = _mm256_and_si256(_mm256_subs_epu8(run, here), first);
        const __m256i gap_at = _mm256_and_si256(group_offsets32(specials[at]), first);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&c.added[32 * at]), added);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&c.gap_added[32 * at]),
                           _mm256_sad_epu8(added, _mm256_setzero_si256()));
        _mm256_store_si256(reinterpret_cast<__m256i *>(&c.gap_at[32 * at]),
                           _mm256_sad_epu8(gap_at, _mm256_setzero_si256()));
    }
}

// The same as expand, compiled for AVX2, so that each group's pairs come
// from the registers of its classification, as it is written.
template <class pairs_of>
DECRUSH_AVX2_TARGET inline unsigned char *expand_avx2(const classified &c, pairs_of pairs,
                                                      unsigned char *o)
{
    if (crowded(c.firsts)) [[unlikely]] {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < window / group; ++g) {
            const auto firsts = static_cast<unsigned>(c.firsts >> (group * g)) & 0xFF;
            o = (firsts & (firsts - 1)) != 0 ? expand_crowded_group(c, g, pairs(g), o)
                                             : expand_group(c, g, pairs(g), o);
        }
        return o;
    }
#pragma GCC unroll 8
    for (std::size_t g = 0; g < window / group; ++g)
        o = expand_group(c, g, pairs(g), o);
    return o;
}

// Group G's pairs from the halves of classify_avx2.
struct avx2_pairs {
    const __m256i *halves;
    DECRUSH_AVX2_TARGET __m128i operator()(unsigned g) const
    {
        const __m256i both = halves[g / 4 * 2 + g % 2];
        return g / 2 % 2 == 0 ? _mm256_castsi256_si128(both) : _mm256_extracti128_si256(both, 1);
    }
};

DECRUSH_COMPILE_FOR("avx2,bmi,bmi2,popcnt")
std::size_t decode_block_avx2(std::span<const unsigned char> in, unsigned char *out,
                              unsigned &column)
{
    const unsigned char *p = in.data();
    const unsigned char *const end = p + in.size();
    unsigned char *o = out;
    unsigned col = column;
    classified c;
    __m256i halves[4];
    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        classify_avx2(p, col, c, halves);
        o = expand_avx2(c, avx2_pairs{halves}, o);
        col = column_after(c.fields, c.line_ends);
    }
    for (; p != end; ++p)
        o = decode_byte(*p, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#endif

// What this processor has. A WebAssembly build has SSSE3 from its flags.
// __builtin_cpu_init makes the answer right even when it is asked while
// static objects are being made (a test's list of paths), which may be
// before the runtime has asked the processor itself.
#if defined(DECRUSH_SSSE3)
bool has_ssse3()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
    return true;
#endif
}
#endif

#if defined(DECRUSH_AVX2)
bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

} // namespace

const char *name(path p)
{
    switch (p) {
    case path::scalar:
        return "scalar";
    case path::sse2:
        return "sse2";
    case path::ssse3:
        return "ssse3";
    case path::avx2:
        return "avx2";
    }
    return "unknown";
}

bool runs(path p)
{
#if defined(DECRUSH_SSE2)
    constexpr bool sse2 = true;
#else
    constexpr bool sse2 = false;
#endif
#if defined(DECRUSH_SSSE3)
    static const bool ssse3 = has_ssse3();
#else
    constexpr bool ssse3 = false;
#endif
#if defined(DECRUSH_AVX2)
    static const bool avx2 = has_avx2();
#else
    constexpr bool avx2 = false;
#endif
    switch (p) {
    case path::scalar:
        return true;
    case path::sse2:
        return sse2;
    case path::ssse3:
        return ssse3;
    case path::avx2:
        return avx2;
    }
    return false;
}

path fastest()
{
    static const path chosen = [] {
        for (const path p : {path::avx2, path::ssse3, path::sse2})
            if (runs(p))
                return p;
        return path::scalar;
    }();
    return chosen;
}

std::size_t decode_block(path p, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
    switch (p) {
    case path::scalar:
        break;
    case path::sse2:
#if defined(DECRUSH_SSE2)
        return decode_block_sse2(in, out, column);
#else
        break;
#endif
    case path::ssse3:
#if defined(DECRUSH_SSSE3)
        return decode_block_ssse3(in, out, column);
#else
        break;
#endif
    case path::avx2:
#if defined(DECRUSH_AVX2)
        return decode_block_avx2(in, out, column);
#else
        break;
#endif
    }
    return decode_block_scalar(in, out, column);
}

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column)
{
    return decode_block(fastest(), in, out, column);
}

result decode_source(platform::file in, platform::file out)
{
    // Fixed buffers, so memory does not grow with the input. Reads and
    // writes are few and large, because each call costs much beyond its
    // bytes; the output gathers until the next piece might not fit. Input is
    // converted a piece at a time, so that the output room kept free for the
    // worst case stays small beside the buffer.
    constexpr std::size_t block = std::size_t{1024} * 1024;
    constexpr std::size_t piece = std::size_t{16} * 1024;
    constexpr std::size_t gathered = std::size_t{1024} * 1024;
    static std::array<unsigned char, block> input;
    static std::array<unsigned char, gathered> output;

    unsigned column = 0;
    std::size_t held = 0;
    const auto write_held = [&] {
        const bool written = platform::write_all(out, std::span(output).first(held));
        held = 0;
        return written;
    };
    for (;;) {
        const std::ptrdiff_t got = platform::read_some(in, input);
        if (got <= 0) {
            // What was converted before a failed read is kept.
            if (!write_held())
                return result::write_failed;
            return got == 0 ? result::done : result::read_failed;
        }
        const auto data = std::span(input).first(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto part = data.subspan(at, std::min(piece, data.size() - at));
            if (held + output_room(part.size()) > output.size() && !write_held())
                return result::write_failed;
            held += decode_block(part, output.data() + held, column);
        }
    }
}

} // namespace decoder
