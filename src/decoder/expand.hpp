// The expansion that the SSSE3 and AVX2 kernels share: kept once here and
// included by each kernel's file, which is built for its own instructions,
// so everything here has internal linkage, and each kernel gets a copy of
// its own. The includer defines its classification (classified below, and
// the pairs it gives each group) and calls decode_windows.
//
// Between special bytes the output is the input lowered, byte for byte; a
// special byte takes one more byte before its character (a space, or the CR
// of a line feed); and the first field of a line takes the spaces up to
// column 16. So each window of 64 bytes is classified at once, then
// expanded 8 bytes at a time, each group by one shuffle from a table
// indexed by which of its bytes are special, and each first field's further
// spaces are opened in the output where the field falls: a store of spaces
// there, and the rest of the group stored again after them. Stores may
// reach 16 bytes past what they keep; what follows overwrites the excess.
//
// A worked example, the group "LOOP", the field "DEC", a line end, with the
// line starting at column 0:
//
//   in        4C 4F 4F 50 C4 45 43 0D     L O O P [D] E C [CR]
//   special    .  .  .  .  1  .  .  1     mask 0x90: bits 4 and 7
//   pairs     (' ' l) (' ' o) (' ' o) (' ' p) (' ' d) (' ' e) (' ' c) (CR LF)
//             each byte's prefix at 2k, its character at 2k+1
//   shuffle   expansions[0x90] = 1 3 5 7 8 9 11 13 14 15, then 0x80s
//             (a 0x80 index makes the shuffle write 0, never another byte)
//   out       l o o p ' ' d e c CR LF     8 bytes and a prefix per special
//   gap       the field at byte 4 is its line's first, at column 4: it
//             needs 12 spaces and has 1, so it adds 11 (gap_added) at its
//             offset 4 in the group's output (gap_at: its place, and the
//             special bytes before it)
//   stores    16 spaces at 4, then out from byte 4 on at 4 + 11
//   result    l o o p, 12 spaces, d e c CR LF: 8 + 2 + 11 = 21 bytes
#pragma once

#include <cstdint>
#include <tmmintrin.h>

#include "byte.hpp"

namespace decoder {

namespace {

constexpr std::size_t window = 64;
constexpr std::size_t group = 8;

// expansions.entry[m]: the shuffle that turns a group's 8 (prefix,
// character) pairs into its output, when bit k of m says that byte k is
// special: each character, preceded by its prefix where the byte is
// special, then 0x80s, which make the shuffle write zeros.
struct expansion_table {
    alignas(16) unsigned char entry[256][16];
};

constexpr expansion_table make_expansions()
{
    expansion_table t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned at = 0;
        for (unsigned k = 0; k < group; ++k) {
            if ((m >> k & 1) != 0)
                t.entry[m][at++] = static_cast<unsigned char>(2 * k);
            t.entry[m][at++] = static_cast<unsigned char>(2 * k + 1);
        }
        while (at < 16)
            t.entry[m][at++] = 0x80;
    }
    return t;
}

alignas(16) constexpr expansion_table expansions = make_expansions();

// The shuffle at sequence + s moves byte s of a vector, and those after it,
// to its start.
constexpr unsigned char sequence[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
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
    alignas(32) unsigned char added[window];
    // Per group, where it holds one first field: the field's offset in the
    // group's output, and the spaces that it adds.
    alignas(32) unsigned char gap_at[window];
    alignas(32) unsigned char gap_added[window];
};

// The first field of each line in the window. A line's start bit, when
// subtracted, borrows through the line's plain bytes up to its first field
// or its line end and clears that bit, and no further: the field bits so
// cleared are the first fields. In the example, starts is bit 0 (the line
// carried in) and bit 8 (after the line end); bit 0's borrow runs up to the
// field at bit 4 and stops there. The line carried into the window gets a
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
    const unsigned since = line_ends == 0 ? 64 : static_cast<unsigned>(__builtin_clzll(line_ends));
    const std::uint64_t up_to_last = since == 64 ? 0 : ~std::uint64_t{0} >> since;
    const unsigned after_field = (fields & ~up_to_last) != 0 ? field_column : 0;
    return most(least(since, field_column), after_field);
}

// Writes group G, from its PAIRS, at O, with at most one first field, and
// returns the end.
inline unsigned char *expand_group(const classified &c, unsigned g, __m128i pairs, unsigned char *o)
{
    // The group's mask times 16, the size of a table entry: its offset in
    // the table, and as many bits set as the mask (0x90 gives 0x900).
    const auto entry =
        static_cast<unsigned>((g == 0 ? c.specials << 4 : c.specials >> (group * g - 4)) & 0xFF0);
    const __m128i out =
        _mm_shuffle_epi8(pairs, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                    reinterpret_cast<const unsigned char *>(&expansions) + entry)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), out);
    // Without a first field, both are 0 and the stores below rewrite the
    // same bytes.
    const unsigned at = c.gap_at[group * g];
    const unsigned added = c.gap_added[group * g];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at), _mm_set1_epi8(' '));
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(o + at + added),
        _mm_shuffle_epi8(out, _mm_loadu_si128(reinterpret_cast<const __m128i *>(&sequence[at]))));
    return o + group + static_cast<unsigned>(__builtin_popcount(entry)) + added;
}

// The same with any number of first fields.
inline unsigned char *expand_crowded_group(const classified &c, unsigned g, __m128i pairs,
                                           unsigned char *o)
{
    const unsigned m = static_cast<unsigned>(c.specials >> (group * g)) & 0xFF;
    const __m128i out = _mm_shuffle_epi8(
        pairs, _mm_load_si128(reinterpret_cast<const __m128i *>(expansions.entry[m])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), out);
    unsigned added = 0;
    for (auto firsts = static_cast<unsigned>(c.firsts >> (group * g)) & 0xFF; firsts != 0;
         firsts &= firsts - 1) {
        const auto k = static_cast<unsigned>(__builtin_ctz(firsts));
        const unsigned at = k + static_cast<unsigned>(__builtin_popcount(m & ((1U << k) - 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at + added), _mm_set1_epi8(' '));
        added += c.added[group * g + k];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at + added),
                         _mm_shuffle_epi8(out, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                                   &sequence[at]))));
    }
    return o + group + static_cast<unsigned>(__builtin_popcount(m)) + added;
}

// Writes the classified window at O, group G from PAIRS(G), and returns the
// end of its output. Lines shorter than a group are rare, and each first
// field then needs its own offset.
template <class pairs_of>
inline unsigned char *expand_window(const classified &c, const pairs_of &pairs, unsigned char *o)
{
    if (crowded(c.firsts)) [[unlikely]] {
#pragma GCC unroll 8
        for (unsigned g = 0; g < window / group; ++g) {
            const auto firsts = static_cast<unsigned>(c.firsts >> (group * g)) & 0xFF;
            o = (firsts & (firsts - 1)) != 0 ? expand_crowded_group(c, g, pairs(g), o)
                                             : expand_group(c, g, pairs(g), o);
        }
        return o;
    }
#pragma GCC unroll 8
    for (unsigned g = 0; g < window / group; ++g)
        o = expand_group(c, g, pairs(g), o);
    return o;
}

// The kernel: each whole window classified by CLASSIFY(p, column, c, pairs)
// into C and PAIRS, and expanded; the rest a byte at a time.
template <class pairs_of, class classify_window>
inline std::size_t decode_windows(const unsigned char *in, std::size_t size, unsigned char *out,
                                  unsigned &column, classify_window classify)
{
    const unsigned char *p = in;
    const unsigned char *const end = in + size;
    unsigned char *o = out;
    unsigned col = column;
    classified c;
    pairs_of pairs;
    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        classify(p, col, c, pairs);
        o = expand_window(c, pairs, o);
        col = column_after(c.fields, c.line_ends);
    }
    o = decode_bytes(p, end, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

} // namespace

} // namespace decoder

// Defines kernel K, within namespace decoder: the windows classified by the
// includer's classify into its PAIRS_TYPE, and expanded here.
#define DECRUSH_EXPANDING_KERNEL(k, pairs_type)                                                    \
    const bool k##_built = true;                                                                   \
    std::size_t decode_##k(const unsigned char *in, std::size_t size, unsigned char *out,          \
                           unsigned &column)                                                       \
    {                                                                                              \
        ran(#k);                                                                                   \
        return decode_windows<pairs_type>(in, size, out, column, classify);                        \
    }
