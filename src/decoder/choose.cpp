// The one list of kernels, and the choice of kernel: which kernels this
// build has, which of them this processor runs, and the fastest of those,
// chosen once. Adding a kernel adds its file, its line here and its flags
// in CMakeLists.txt.
#include "decoder.hpp"
#include "kernels.hpp"

namespace decoder {

namespace {

// The reference first, then each faster than the one before.
const kernel table[] = {
    {"scalar", scalar_built, 0, decode_scalar},
    {"sse2", sse2_built, 0, decode_sse2},
    {"ssse3", ssse3_built, ssse3 | popcnt, decode_ssse3},
    // Its flags let the compiler use SSSE3 as well: -mavx2 implies it.
    {"avx2", avx2_built, avx2 | ssse3 | bmi | bmi2 | popcnt, decode_avx2},
};

// Whether the processor has every feature in NEEDS. A WebAssembly build
// has its kernels from the build's flags; other processors have no vector
// kernel built. __builtin_cpu_init makes the answer right even when it is
// asked while static objects are being made (a test's list of kernels),
// which may be before the runtime has asked the processor.
bool processor_has(unsigned needs)
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    const auto lacks = [&](unsigned f, bool has) { return (needs & f) != 0 && !has; };
    return !(lacks(ssse3, __builtin_cpu_supports("ssse3")) ||
             lacks(popcnt, __builtin_cpu_supports("popcnt")) ||
             lacks(avx2, __builtin_cpu_supports("avx2")) ||
             lacks(bmi, __builtin_cpu_supports("bmi")) ||
             lacks(bmi2, __builtin_cpu_supports("bmi2")));
#else
    (void)needs;
    return true;
#endif
}

thread_local const char *last_run = "none";

} // namespace

void ran(const char *name) { last_run = name; }

const char *last_kernel() { return last_run; }

std::span<const kernel> kernels() { return table; }

const kernel &reference() { return table[0]; }

bool runs(const kernel &k) { return k.built && processor_has(k.needs); }

const kernel &fastest()
{
    static const kernel &chosen = []() -> const kernel & {
        for (std::size_t i = std::size(table); i-- > 1;)
            if (runs(table[i]))
                return table[i];
        return table[0];
    }();
    return chosen;
}

std::size_t decode_block(const kernel &k, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
    return k.convert(in.data(), in.size(), out, column);
}

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column)
{
    return decode_block(fastest(), in, out, column);
}

} // namespace decoder
