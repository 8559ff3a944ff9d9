// The SSSE3 kernel (with POPCNT), built for those instructions alone: the
// shared expansion (expand.hpp), fed 16 bytes at a time.
#include "kernels.hpp"

#if !(defined(__SSSE3__) && !defined(DECRUSH_SCALAR_ONLY))
DECRUSH_KERNEL_NOT_BUILT(ssse3)
#else

#include "expand.hpp"
#include "lowered16.hpp"

namespace decoder {

namespace {

// A space before a field's character, CR before a line end's or a line
// feed's LF, where LINE is all ones at line ends and line feeds.
inline __m128i prefixes16(__m128i line)
{
    return _mm_xor_si128(_mm_set1_epi8(' '), _mm_and_si128(line, _mm_set1_epi8(' ' ^ cr)));
}

// Byte i all ones where bit i of BITS is set.
inline __m128i bytes_of16(unsigned bits)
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
inline __m128i group_offsets16(__m128i special)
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
inline __m128i group_value16(__m128i v)
{
#if defined(__x86_64__)
    return _mm_sad_epu8(v, _mm_setzero_si128());
#else
    v = _mm_or_si128(v, _mm_srli_epi64(v, 8));
    v = _mm_or_si128(v, _mm_srli_epi64(v, 16));
    return _mm_or_si128(v, _mm_srli_epi64(v, 32));
#endif
}

// Each group's (prefix, character) pairs, one vector a group.
struct ssse3_pairs {
    __m128i of_group[8];
    __m128i operator()(unsigned g) const { return of_group[g]; }
};

// Classifies 64 bytes at P, 16 at a time, and gives each group's pairs.
// COLUMN is the column before them.
inline void classify(const unsigned char *p, unsigned column, classified &c, ssse3_pairs &pairs)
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
        const __m128i chars = lowered16(v, line_end);
        const __m128i prefix = prefixes16(line);
        pairs.of_group[2 * at] = _mm_unpacklo_epi8(prefix, chars);
        pairs.of_group[2 * at + 1] = _mm_unpackhi_epi8(prefix, chars);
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

    // The spaces a first field adds: 15 less its column (its distance from
    // the last line end before it, less one). A running
    // maximum of (position + 17) at line ends, started from 16 less the
    // column carried in, less (position + 1), gives that at every byte, 0
    // where saturated. In the example, no line end comes before the field
    // at position 4: 16 - (4 + 1) = 11.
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

} // namespace

DECRUSH_EXPANDING_KERNEL(ssse3, ssse3_pairs)

} // namespace decoder

#endif
