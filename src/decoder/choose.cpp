// The choice of kernel: which kernels this build has, which of them this
// processor runs, and the fastest of those, chosen once.
#include "decoder.hpp"
#include "kernels.hpp"

namespace decoder {

namespace {

// Whether the processor has the instructions of kernel K. A WebAssembly
// build has its kernels from the build's flags; other processors have no
// vector kernel built. __builtin_cpu_init makes the answer right even when
// it is asked while static objects are being made (a test's list of
// kernels), which may be before the runtime has asked the processor.
bool processor_has(kernel k)
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (k) {
    case kernel::scalar:
    case kernel::sse2:
        return true;
    case kernel::ssse3:
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    case kernel::avx2:
        // Its flags let the compiler use SSSE3 as well: -mavx2 implies it.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    (void)k;
    return true;
#endif
}

thread_local kernel last_run = kernel::scalar;

} // namespace

void ran(kernel k) { last_run = k; }

kernel last_kernel() { return last_run; }

const char *name(kernel k)
{
    switch (k) {
    case kernel::scalar:
        return "scalar";
    case kernel::sse2:
        return "sse2";
    case kernel::ssse3:
        return "ssse3";
    case kernel::avx2:
        return "avx2";
    }
    return "unknown";
}

bool runs(kernel k)
{
    static const bool ssse3 = ssse3_built && processor_has(kernel::ssse3);
    static const bool avx2 = avx2_built && processor_has(kernel::avx2);
    switch (k) {
    case kernel::scalar:
        return true;
    case kernel::sse2:
        return sse2_built;
    case kernel::ssse3:
        return ssse3;
    case kernel::avx2:
        return avx2;
    }
    return false;
}

kernel fastest()
{
    static const kernel chosen = [] {
        for (const kernel k : {kernel::avx2, kernel::ssse3, kernel::sse2})
            if (runs(k))
                return k;
        return kernel::scalar;
    }();
    return chosen;
}

std::size_t decode_block(kernel k, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
    switch (k) {
    case kernel::scalar:
        break;
    case kernel::sse2:
        return decode_sse2(in.data(), in.size(), out, column);
    case kernel::ssse3:
        return decode_ssse3(in.data(), in.size(), out, column);
    case kernel::avx2:
        return decode_avx2(in.data(), in.size(), out, column);
    }
    return decode_scalar(in.data(), in.size(), out, column);
}

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column)
{
    return decode_block(fastest(), in, out, column);
}

} // namespace decoder
