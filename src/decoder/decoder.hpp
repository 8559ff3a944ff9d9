// The source decoder: compressed Laser Genius source bytes to plain text.
#pragma once

#include <cstddef>
#include <span>

namespace decoder {

// Fields start at this column; a line already this long gets one space.
inline constexpr unsigned field_column = 16;

// The most output one input byte can give: 16 spaces and its character.
inline constexpr std::size_t max_expansion = field_column + 1;

// The room an output buffer needs for N input bytes: the worst case, and
// slack for the wide stores of the vector paths, which may reach past the
// end of what they keep.
constexpr std::size_t output_room(std::size_t n) { return max_expansion * n + 32; }

// The kernels that convert a block: the byte-at-a-time reference, and the
// vector kernels, each of which gives the reference's bytes. On x86-64 the
// SSE2 kernel runs on every processor, and the SSSE3 and AVX2 kernels are
// built for processors that have them; WebAssembly has the SSE2 and SSSE3
// kernels on its 128-bit SIMD; elsewhere, or built with
// DECRUSH_SCALAR_ONLY, the scalar kernel stands alone.
// A kernel's conversion: SIZE bytes at IN into OUT, the column carried
// in COLUMN; the number of bytes written.
using kernel_function = std::size_t(const unsigned char *in, std::size_t size, unsigned char *out,
                                    unsigned &column);

struct kernel {
    // As the tests and benchmarks show it.
    const char *name;
    // Whether this build has it; a kernel that it lacks is a stub.
    const bool &built;
    // What it needs of the processor, as bits of decoder::feature.
    unsigned needs;
    kernel_function *convert;
};

// What a kernel may need of an x86-64 processor beyond SSE2.
enum feature : unsigned { ssse3 = 1, popcnt = 2, avx2 = 4, bmi = 8, bmi2 = 16 };

// The one list of kernels: the reference first, then each faster than the
// one before it. The choice, the tests, the fuzz target and the benchmark
// go through it.
std::span<const kernel> kernels();

// The scalar kernel, which every other is held to.
const kernel &reference();

// Whether this build has kernel K and this processor can run it.
bool runs(const kernel &k);

// The fastest kernel that this build has and that a processor with
// FEATURES, bits of decoder::feature, runs: the choice, apart from asking
// the processor.
const kernel &fastest_for(unsigned features);

// The fastest kernel that runs here, chosen once, when the program starts.
const kernel &fastest();

// The name of the kernel whose own code converted the last block in this
// thread: what the tests check a named kernel against, since every kernel
// gives the same bytes.
const char *last_kernel();

// Converts IN into OUT, which must hold output_room(in.size()) bytes, by
// kernel K, which must run here, and returns the number of bytes kept. COLUMN is
// the number of characters since the last line end, saturated at
// field_column (all that matters is whether a line has reached the field
// column, and a line may be longer than any counter), and carries over from
// one call to the next: the same bytes give the same output however they
// are split into blocks. Start each file with COLUMN at 0.
std::size_t decode_block(const kernel &k, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column);

// The same by the fastest kernel.
std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column);

} // namespace decoder
