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

// The features of decoder::feature that the processor has. A WebAssembly
// build has its kernels from the build's flags, and other processors have
// no vector kernel built, so there every feature counts as had.
// __builtin_cpu_init makes the answer right even when it is asked while
// static objects are being made (a test's list of kernels), which may be
// before the runtime has asked the processor.
unsigned processor_features()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    const auto bit = [](unsigned f, bool has) { return has ? f : 0U; };
    return bit(ssse3, __builtin_cpu_supports("ssse3")) |
           bit(popcnt, __builtin_cpu_supports("popcnt")) |
           bit(avx2, __builtin_cpu_supports("avx2")) | bit(bmi, __builtin_cpu_supports("bmi")) |
           bit(bmi2, __builtin_cpu_supports("bmi2"));
#else
    return ~0U;
#endif
}

bool runs_with(const kernel &k, unsigned features) { return k.built && (k.needs & ~features) == 0; }

thread_local const char *last_run = "none";

} // namespace

void ran(const char *name) { last_run = name; }

const char *last_kernel() { return last_run; }

std::span<const kernel> kernels() { return table; }

const kernel &reference() { return table[0]; }

bool runs(const kernel &k) { return runs_with(k, processor_features()); }

const kernel &fastest_for(unsigned features)
{
    for (std::size_t i = std::size(table); i-- > 1;)
        if (runs_with(table[i], features))
            return table[i];
    return table[0];
}

const kernel &fastest()
{
    static const kernel &chosen = fastest_for(processor_features());
    return chosen;
}

std::size_t decode_block(const kernel &k, std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
    kernel_function &convert = *k.convert;
    return convert(in.data(), in.size(), out, column);
}

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column)
{
    return decode_block(fastest(), in, out, column);
}

} // namespace decoder
