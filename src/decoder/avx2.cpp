// The AVX2 kernel (with BMI1, BMI2 and POPCNT), built for those
// instructions alone: the shared expansion (expand.hpp), fed 32 bytes at a
// time, each group's pairs taken straight from the registers of its
// classification.
#include "kernels.hpp"

#if !(defined(__AVX2__) && !defined(DECRUSH_SCALAR_ONLY))
DECRUSH_KERNEL_NOT_BUILT(avx2)
#else

#include <immintrin.h>

#include "expand.hpp"

namespace decoder {

namespace {

inline std::uint64_t mask64(__m256i first, __m256i second)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(second))} << 32;
}

// As lowered16, from the low 7 bits LOW.
inline __m256i lowered32(__m256i low, __m256i line_end)
{
    const __m256i capital = _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 26),
                                              _mm256_add_epi8(low, _mm256_set1_epi8(0x3F)));
    const __m256i lowered = _mm256_add_epi8(low, _mm256_and_si256(capital, _mm256_set1_epi8(0x20)));
    return _mm256_xor_si256(lowered, _mm256_and_si256(line_end, _mm256_set1_epi8(cr ^ lf)));
}

// A space before a field's character, CR before a line end's or a line
// feed's LF, where LINE is all ones at line ends and line feeds.
inline __m256i prefixes32(__m256i line)
{
    return _mm256_xor_si256(_mm256_set1_epi8(' '),
                            _mm256_and_si256(line, _mm256_set1_epi8(' ' ^ cr)));
}

// Byte i all ones where bit i of BITS is set.
inline __m256i bytes_of32(std::uint32_t bits)
{
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// For each special byte, its offset in its group's output, as in the SSSE3
// kernel.
inline __m256i group_offsets32(__m256i special)
{
    __m256i sums = _mm256_add_epi8(special, _mm256_slli_epi64(special, 8));
    sums = _mm256_add_epi8(sums, _mm256_slli_epi64(sums, 16));
    sums = _mm256_add_epi8(sums, _mm256_slli_epi64(sums, 32));
    return _mm256_sub_epi8(_mm256_setr_epi8(-1, 0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6, -1, 0,
                                            1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6),
                           sums);
}

// The running maximum over 32 bytes, from LATEST (all its bytes equal).
inline __m256i running_max32(__m256i run, __m256i latest)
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

// The pairs, unpacked within each 16-byte half: halves holds those of
// groups 0 and 2, 1 and 3, 4 and 6, then 5 and 7.
struct avx2_pairs {
    __m256i halves[4];
    __m128i operator()(unsigned g) const
    {
        const __m256i both = halves[g / 4 * 2 + g % 2];
        return g / 2 % 2 == 0 ? _mm256_castsi256_si128(both) : _mm256_extracti128_si256(both, 1);
    }
};

// The classification of the SSSE3 kernel, 32 bytes at a time.
inline void classify(const unsigned char *p, unsigned column, classified &c, avx2_pairs &pairs)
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
        const __m256i chars = lowered32(low, line_end);
        const __m256i prefix = prefixes32(line);
        pairs.halves[2 * at] = _mm256_unpacklo_epi8(prefix, chars);
        pairs.halves[2 * at + 1] = _mm256_unpackhi_epi8(prefix, chars);
        line_ends[at] = line_end;
        specials[at] = _mm256_cmpgt_epi8(_mm256_setzero_si256(), _mm256_or_si256(v, line));
        lines[at] = line;
    }
    c.line_ends = mask64(line_ends[0], line_ends[1]);
    c.specials = mask64(specials[0], specials[1]);
    c.fields = c.specials & ~mask64(lines[0], lines[1]);
    c.firsts = first_fields(c.fields, c.line_ends, column);

    // The spaces each first field adds, as in the SSSE3 kernel.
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

} // namespace

DECRUSH_EXPANDING_KERNEL(avx2, avx2_pairs)

} // namespace decoder

#endif
