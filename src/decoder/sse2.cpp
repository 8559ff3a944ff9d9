// The SSE2 kernel, for every x86-64 processor (and WebAssembly's SIMD).
// Between two special bytes (line ends, line feeds, fields) the output is
// the input lowered, byte for byte. So each 64-byte window of input is
// classified at once, as a bit mask of its special bytes, and converted at
// once into a small buffer; then each special byte writes its prefix and
// the run from it to the next one is copied from the buffer 16 bytes at a
// time. A run's stores may reach up to 32 bytes past its end (the
// output_room slack); the bytes that follow overwrite the excess.
#include "kernels.hpp"

#if defined(__SSE2__) && !defined(DECRUSH_SCALAR_ONLY)

#include <cstdint>

#include "byte.hpp"
#include "lowered16.hpp"

namespace decoder {

namespace {

// Each special byte is split in two. Its prefix, the padding of a field or
// the CR before a line feed, is written by a step of its own; its
// character, lowered, or LF for a line end, is copied with the plain run
// that follows it. A line end leaves the column at -1 (all ones), so that
// its copied LF brings it to 0.
enum prefix_kind : unsigned char { field_prefix, cr_prefix };

struct prefix_tables {
    // The prefix of each byte value (what plain bytes get is never used).
    unsigned char kind[256];
    // How the column changes: column = (column & keep) | set.
    unsigned keep[256];
    unsigned set[256];
    // The length of a prefix, by its kind and the column before it: the
    // padding of a field, or the one CR.
    unsigned char length[2][field_column + 1];
};

constexpr prefix_tables make_prefix_tables()
{
    prefix_tables t{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        t.kind[v] = is_line_end(b) || is_line_feed(b) ? cr_prefix : field_prefix;
        t.keep[v] = is_line_feed(b) ? ~0U : 0;
        t.set[v] = is_line_end(b) ? ~0U : is_line_feed(b) ? 0 : field_column;
    }
    for (unsigned c = 0; c <= field_column; ++c) {
        t.length[field_prefix][c] =
            static_cast<unsigned char>(c < field_column ? field_column - c : 1);
        t.length[cr_prefix][c] = 1;
    }
    return t;
}

constexpr prefix_tables prefixes = make_prefix_tables();

// The prefix's bytes, by kind; a store of 16 lies within the room that the
// byte may use, and the bytes that follow overwrite what is not kept.
alignas(16) constexpr unsigned char prefix_bytes[2][16] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {cr, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};

// Branch-free, because which kind of special byte comes next is what a
// branch predictor guesses worst.
inline unsigned char *write_prefix(unsigned char b, unsigned char *out, unsigned &column)
{
    const unsigned kind = prefixes.kind[b];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_load_si128(reinterpret_cast<const __m128i *>(prefix_bytes[kind])));
    out += prefixes.length[kind][column];
    column = (column & prefixes.keep[b]) | prefixes.set[b];
    return out;
}

// Copies LENGTH converted bytes, 16 at a time, and moves the column on.
inline unsigned char *copy_run(const unsigned char *from, std::size_t length, unsigned char *out,
                               unsigned &column)
{
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
    if (length > 32) [[unlikely]] {
        for (std::size_t done = 32; done < length; done += 16)
            std::memcpy(out + done, from + done, 16);
    }
    column = least(column + static_cast<unsigned>(length), field_column);
    return out + length;
}

} // namespace

const bool sse2_built = true;

std::size_t decode_sse2(const unsigned char *in, std::size_t size, unsigned char *out,
                        unsigned &column)
{
    ran("sse2");
    constexpr std::size_t window = 64;
    const unsigned char *p = in;
    const unsigned char *const end = in + size;
    unsigned char *o = out;
    unsigned col = column;

    // The window converted, and room for a run's 16-byte loads to start
    // anywhere in it.
    alignas(16) unsigned char converted[window + 32] = {};

    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        std::uint64_t specials = 0;
        for (std::size_t at = 0; at < window; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
            const __m128i line_end = _mm_cmpeq_epi8(low, _mm_set1_epi8(cr));
            const __m128i feed = _mm_cmpeq_epi8(low, _mm_set1_epi8(lf));
            _mm_store_si128(reinterpret_cast<__m128i *>(converted + at), lowered16(v, line_end));
            const __m128i special = _mm_or_si128(v, _mm_or_si128(line_end, feed));
            specials |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(special))} << at;
        }
        std::size_t start = 0;
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            o = copy_run(converted + start, at - start, o, col);
            o = write_prefix(p[at], o, col);
            start = at;
        }
        o = copy_run(converted + start, window - start, o, col);
    }
    o = decode_bytes(p, end, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

} // namespace decoder

#else

#if defined(__x86_64__) && !defined(DECRUSH_SCALAR_ONLY)
#error "every x86-64 compiler targets SSE2: the fast kernels must not go missing unnoticed"
#endif

DECRUSH_KERNEL_NOT_BUILT(sse2)

#endif
