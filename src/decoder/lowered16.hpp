// What 16 bytes become when their characters are copied, shared by the
// SSE2 and SSSE3 kernels, with internal linkage like all they define.
#pragma once

#include <emmintrin.h>

#include "byte.hpp"

namespace decoder {

namespace {

// The low 7 bits, capitals lowered, and CR (a line end) turned into LF.
// Adding 0x3F moves "A" to "Z" onto the 26 smallest signed values, so that
// one signed compare finds them.
inline __m128i lowered16(__m128i v, __m128i line_end)
{
    const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    const __m128i shifted = _mm_add_epi8(low, _mm_set1_epi8(0x3F));
    const __m128i capital = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 26));
    const __m128i lowered = _mm_add_epi8(low, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    return _mm_xor_si128(lowered, _mm_and_si128(line_end, _mm_set1_epi8(cr ^ lf)));
}

} // namespace

} // namespace decoder
