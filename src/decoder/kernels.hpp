// The kernels, each in a file of its own built for its instruction set, as
// the choice of kernel sees them. A kernel that this build lacks (on another
// processor, or with DECRUSH_SCALAR_ONLY) is a stub that says so, so that
// the choice is the same code everywhere. Each takes SIZE bytes at IN and
// works as decode_block does.
#pragma once

#include <cstddef>

#include "decoder.hpp"

namespace decoder {

// Called by each kernel as it starts on a block, with its name, so that
// last_kernel() tells which kernel's own code ran, whatever was asked for.
void ran(const char *name);

extern const bool scalar_built;
kernel_function decode_scalar;

extern const bool sse2_built;
kernel_function decode_sse2;

extern const bool ssse3_built;
kernel_function decode_ssse3;

extern const bool avx2_built;
kernel_function decode_avx2;

} // namespace decoder

// The stub of kernel K in a build that lacks it: never run, since runs()
// says that it does not, and with the scalar kernel's output if it were.
#define DECRUSH_KERNEL_NOT_BUILT(k)                                                                \
    namespace decoder {                                                                            \
    const bool k##_built = false;                                                                  \
    std::size_t decode_##k(const unsigned char *in, std::size_t size, unsigned char *out,          \
                           unsigned &column)                                                       \
    {                                                                                              \
        return decode_scalar(in, size, out, column);                                               \
    }                                                                                              \
    }
