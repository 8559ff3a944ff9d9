// Fuzz target for the block conversion. For every input it checks what must
// hold of any output, checks its length against a model of the byte classes
// and the padding, and holds every kernel, and every split into blocks, to the
// scalar reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "decoder/decoder.hpp"

namespace {

[[noreturn]] void fail(const char *what)
{
    // The fuzzer's runtime reports an abort with the input that caused it.
    (void)std::fputs(what, stderr);
    (void)std::fputc('\n', stderr);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

using decoder::kernel;

// Every kernel but the reference.
std::span<const kernel> vector_kernels() { return decoder::kernels().subspan(1); }

// Says once which paths are held to the reference here and which are not,
// so that a path the processor lacks is never passed in silence.
void tell_kernels()
{
    static const bool told = [] {
        std::string checked;
        std::string skipped;
        for (const kernel &k : vector_kernels())
            (decoder::runs(k) ? checked : skipped).append(" ").append(k.name);
        (void)std::fprintf(stderr,
                           "decode_fuzz: vector kernels checked:%s; skipped, not in this build or "
                           "not run by this processor:%s\n",
                           checked.empty() ? " none" : checked.c_str(),
                           skipped.empty() ? " none" : skipped.c_str());
        return true;
    }();
    (void)told;
}

std::vector<unsigned char> decode(const kernel &k, std::span<const std::uint8_t> in,
                                  const std::vector<std::size_t> &cuts)
{
    std::vector<unsigned char> out;
    unsigned column = 0;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(in.size());
    for (const std::size_t to : ends) {
        const auto piece = in.subspan(from, to - from);
        std::vector<unsigned char> buffer(decoder::output_room(piece.size()));
        const std::size_t n = decoder::decode_block(k, piece, buffer.data(), column);
        check(n <= decoder::max_expansion * piece.size(), "output longer than the worst case");
        check(column <= decoder::field_column, "column out of range");
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        from = to;
    }
    return out;
}

// The output length that the byte classes and the padding give, counted
// without writing anything.
std::size_t predicted_length(std::span<const std::uint8_t> in)
{
    std::size_t length = 0;
    std::size_t column = 0;
    for (const std::uint8_t b : in) {
        if (b == 0x0D || b == 0x8D) {
            length += 2;
            column = 0;
        } else if (b == 0x0A || b == 0x8A) {
            length += 2;
            ++column;
        } else if (b >= 0x80) {
            const std::size_t spaces = column < 16 ? 16 - column : 1;
            length += spaces + 1;
            column += spaces + 1;
        } else {
            ++length;
            ++column;
        }
    }
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> in(data, size);
    const std::vector<unsigned char> reference = decode(decoder::reference(), in, {});

    check(reference.size() == predicted_length(in), "length differs from the model");
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const unsigned char c = reference[i];
        check(c <= 0x7F, "byte with the top bit set");
        check(c < 'A' || c > 'Z', "capital letter");
        if (c == 0x0D)
            check(i + 1 < reference.size() && reference[i + 1] == 0x0A, "CR not before LF");
    }

    // Split points taken from the input itself: its first two bytes, scaled.
    std::vector<std::size_t> cuts;
    if (size >= 2) {
        std::size_t a = data[0] * size / 256;
        std::size_t b = data[1] * size / 256;
        if (a > b)
            std::swap(a, b);
        cuts = {a, b};
    }
    check(decode(decoder::reference(), in, cuts) == reference,
          "scalar kernel depends on the split");
    check(decode(decoder::fastest(), in, {}) == reference, "chosen kernel differs from scalar");
    check(decode(decoder::fastest(), in, cuts) == reference, "chosen kernel depends on the split");
    tell_kernels();
    for (const kernel &k : vector_kernels()) {
        if (!decoder::runs(k))
            continue;
        if (decode(k, in, {}) != reference || decode(k, in, cuts) != reference) {
            (void)std::fprintf(stderr, "%s kernel: ", k.name);
            fail("differs from scalar, whole or split");
        }
    }
    return 0;
}
