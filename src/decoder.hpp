// The source decoder: compressed Laser Genius source bytes to plain text.
#pragma once

#include <cstddef>
#include <span>

#include "platform.hpp"

// The vector paths. On x86-64 the SSE2 path is built for every processor
// (they all have SSE2) and the SSSE3 and AVX2 paths for those that have
// them, chosen when the program starts. WebAssembly has the SSE2 and SSSE3
// paths through Emscripten's headers on its 128-bit SIMD. DECRUSH_SCALAR_ONLY
// leaves the scalar path alone, as on other processors: a build that keeps
// that configuration tested.
#if defined(__SSE2__) && !defined(DECRUSH_SCALAR_ONLY)
#define DECRUSH_SSE2 1
#if defined(__x86_64__)
#define DECRUSH_SSSE3 1
#define DECRUSH_AVX2 1
#elif defined(__SSSE3__)
#define DECRUSH_SSSE3 1
#endif
#elif defined(__x86_64__) && !defined(DECRUSH_SCALAR_ONLY)
#error "every x86-64 compiler targets SSE2: the fast paths must not go missing unnoticed"
#endif

namespace decoder {

// Fields start at this column; a line already this long gets one space.
inline constexpr unsigned field_column = 16;

// The most output one input byte can give: 16 spaces and its character.
inline constexpr std::size_t max_expansion = field_column + 1;

// The room an output buffer needs for N input bytes: the worst case, and
// slack for the wide stores of the vector paths, which may reach past the
// end of what they keep.
constexpr std::size_t output_room(std::size_t n) { return max_expansion * n + 32; }

// The ways of converting a block: the byte-at-a-time reference, and the
// vector paths, each of which gives the reference's bytes.
enum class path { scalar, sse2, ssse3, avx2 };

// The path's name, as the tests and benchmarks show it.
const char *name(path p);

// Whether this build has PATH and this processor can run it.
bool runs(path p);

// The fastest path that runs here, chosen once, when the program starts.
path fastest();

// Converts IN into OUT, which must hold output_room(in.size()) bytes, by
// PATH, which must run here, and returns the number of bytes kept. COLUMN is
// the number of characters since the last line end, saturated at
// field_column (all that matters is whether a line has reached the field
// column, and a line may be longer than any counter), and carries over from
// one call to the next: the same bytes give the same output however they
// are split into blocks. Start each file with COLUMN at 0.
std::size_t decode_block(path p, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column);

// The same by the fastest path.
std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column);

enum class result { done, read_failed, write_failed };

// Reads IN to its end and writes its conversion to OUT, block by block.
// Both stay open. A failed read or write ends the conversion; what was
// converted before it stays written.
result decode_source(platform::file in, platform::file out);

} // namespace decoder
