// The source decoder: compressed Laser Genius source bytes to plain text.
#pragma once

#include <cstddef>
#include <span>

#include "platform.hpp"

// The SSE2 path is built where the compiler targets SSE2 (every x86-64),
// unless DECRUSH_SCALAR_ONLY asks for the scalar path alone, as on other
// processors: a build that keeps that configuration tested.
#if defined(__SSE2__) && !defined(DECRUSH_SCALAR_ONLY)
#define DECRUSH_SSE2 1
#elif defined(__x86_64__) && !defined(DECRUSH_SCALAR_ONLY)
#error "every x86-64 compiler targets SSE2: the fast path must not go missing unnoticed"
#endif

namespace decoder {

// Fields start at this column; a line already this long gets one space.
inline constexpr unsigned field_column = 16;

// The most output one input byte can give: 16 spaces and its character.
inline constexpr std::size_t max_expansion = field_column + 1;

// The room an output buffer needs for N input bytes: the worst case, and
// slack for the wide stores of the fast path, which may reach past the end
// of what they keep.
constexpr std::size_t output_room(std::size_t n) { return max_expansion * n + 32; }

// Converts IN into OUT, which must hold output_room(in.size()) bytes, by the
// fastest path built for this processor, and returns the number of bytes
// kept. COLUMN is the number of characters since the last line end,
// saturated at field_column (all that matters is whether a line has reached
// the field column, and a line may be longer than any counter), and carries
// over from one call to the next: the same bytes give the same output
// however they are split into blocks. Start each file with COLUMN at 0.
std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column);

// The byte-at-a-time reference, the same on every processor.
std::size_t decode_block_scalar(std::span<const unsigned char> in, unsigned char *out,
                                unsigned &column);

#if defined(DECRUSH_SSE2)
// Runs of plain bytes 16 at a time; every x86-64 processor has SSE2.
std::size_t decode_block_sse2(std::span<const unsigned char> in, unsigned char *out,
                              unsigned &column);
#endif

enum class result { done, read_failed, write_failed };

// Reads IN to its end and writes its conversion to OUT, block by block.
// Both stay open. A failed read or write ends the conversion; what was
// converted before it stays written.
result decode_source(platform::file in, platform::file out);

} // namespace decoder
