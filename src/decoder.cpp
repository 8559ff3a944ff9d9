#include "decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decoder {

namespace {

// Byte values whose meaning is not just "write my lowered character".
constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char top_bit = 0x80;

constexpr bool is_line_end(unsigned char b) { return (b & 0x7F) == cr; }

constexpr unsigned char lowered(unsigned char b)
{
    const unsigned char c = b & 0x7F;
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr unsigned advance(unsigned column)
{
    return column < field_column ? column + 1 : field_column;
}

// Converts one byte. Every line feed written, the one for a line end and
// the one that 0x0A and 0x8A stand for, is stored as CR LF.
inline unsigned char *decode_byte(unsigned char b, unsigned char *out, unsigned &column)
{
    if (is_line_end(b)) {
        out[0] = cr;
        out[1] = lf;
        column = 0;
        return out + 2;
    }
    if ((b & top_bit) != 0 && b != (top_bit | lf)) {
        // One fixed-size store of spaces; only the padding is kept. The
        // padding is never empty, so a line of 16 or more gets one space.
        std::memset(out, ' ', field_column);
        out += column < field_column ? field_column - column : 1;
        *out++ = lowered(b);
        column = field_column;
        return out;
    }
    const unsigned char c = lowered(b);
    if (c == lf) {
        out[0] = cr;
        out[1] = lf;
        out += 2;
    } else {
        *out++ = c;
    }
    column = advance(column);
    return out;
}

#if defined(__SSE2__)

// What the fast path does for a byte that is not plain: a line end, a line
// feed (0x0A or 0x8A) or a field byte. Table-driven and branch-free, because
// which of these comes next is what a branch predictor guesses worst.
struct special_step {
    unsigned char text[2];  // CR LF, or the character and a byte overwritten later
    unsigned char length;   // bytes of text kept
    unsigned char field;    // 0xFF for a field byte: keep the padding
    unsigned char keep;     // 0xFF where the column goes on counting
    unsigned char set;      // the column after a field byte
};

constexpr std::array<special_step, 256> special_steps = [] {
    std::array<special_step, 256> steps{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        special_step &s = steps[v];
        const bool feed = (b & 0x7F) == lf;
        if (is_line_end(b) || feed) {
            s = {{cr, lf}, 2, 0, static_cast<unsigned char>(feed ? 0xFF : 0), 0};
        } else {
            const bool field = (b & top_bit) != 0;
            s = {{lowered(b), lf}, 1, static_cast<unsigned char>(field ? 0xFF : 0),
                 static_cast<unsigned char>(field ? 0 : 0xFF),
                 static_cast<unsigned char>(field ? field_column : 0)};
        }
    }
    return steps;
}();

// Spaces before a field byte, by the column before it.
constexpr std::array<unsigned char, field_column + 1> padding = [] {
    std::array<unsigned char, field_column + 1> p{};
    for (unsigned c = 0; c <= field_column; ++c)
        p[c] = static_cast<unsigned char>(c < field_column ? field_column - c : 1);
    return p;
}();

// Every store lies within the 17 bytes that the byte may use.
inline unsigned char *decode_special(unsigned char b, unsigned char *out, unsigned &column)
{
    const special_step &s = special_steps[b];
    std::memset(out, ' ', field_column);
    out += padding[column] & s.field;
    std::memcpy(out, s.text, 2);
    out += s.length;
    // column <= 16, so column >> 4 is 1 just when it is saturated.
    column = ((column + 1 - (column >> 4)) & s.keep) | s.set;
    return out;
}

// Lowers the capitals among 16 bytes below 0x80: adding 0x3F moves "A" to
// "Z" onto the 26 smallest signed values, so one signed compare finds them.
inline __m128i lower16(__m128i v)
{
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x3F));
    const __m128i capital = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 26));
    return _mm_add_epi8(v, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
}

inline void store_lowered(unsigned char *out, const unsigned char *in)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     lower16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in))));
}

// One bit for each special byte among the 16 of V.
inline std::uint64_t specials16(__m128i v)
{
    const __m128i marks = _mm_or_si128(
        v, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(cr))),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(lf)))));
    return static_cast<std::uint16_t>(_mm_movemask_epi8(marks));
}

#endif

} // namespace

std::size_t decode_block_scalar(std::span<const unsigned char> in, unsigned char *out,
                                unsigned &column)
{
    unsigned char *o = out;
    unsigned col = column;
    for (const unsigned char b : in)
        o = decode_byte(b, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#if defined(__SSE2__)

// The SSE2 path. Between two special bytes (line ends, line feeds, field
// bytes) the output is the input lowered, byte for byte. So each 64-byte
// window of input is classified at once, as a bit mask of its special bytes,
// and lowered at once into a small buffer; the plain run before each special
// byte is then copied from there 16 bytes at a time, and only the special
// bytes take a step of their own. A run's stores may reach up to 32 bytes
// past its end (the output_room slack); the bytes that follow overwrite the
// excess. The windows stop short of the end
// of the input so that no load reads past it; the scalar step does the rest.
std::size_t decode_block_sse2(std::span<const unsigned char> in, unsigned char *out,
                              unsigned &column)
{
    constexpr std::size_t window = 64;
    const unsigned char *p = in.data();
    const unsigned char *const end = p + in.size();
    unsigned char *o = out;
    unsigned col = column;

    // The window lowered, and room for a run's two 16-byte loads to start
    // anywhere in it.
    alignas(16) unsigned char lowered_window[window + 32] = {};

    // Copies the run of LENGTH plain bytes at OFFSET in the window.
    const auto copy_run = [&](std::size_t offset, std::size_t length) {
        const unsigned char *from = lowered_window + offset;
        std::memcpy(o, from, 16);
        std::memcpy(o + 16, from + 16, 16);
        for (std::size_t done = 32; done < length; done += 16)
            std::memcpy(o + done, from + done, 16);
        o += length;
        col = static_cast<unsigned>(std::min<std::size_t>(col + length, field_column));
    };

    for (; static_cast<std::size_t>(end - p) >= window; p += window) {
        std::uint64_t specials = 0;
        for (std::size_t at = 0; at < window; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            _mm_store_si128(reinterpret_cast<__m128i *>(lowered_window + at), lower16(v));
            specials |= specials16(v) << at;
        }
        std::size_t start = 0;
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            copy_run(start, at - start);
            o = decode_special(p[at], o, col);
            start = at + 1;
        }
        copy_run(start, window - start);
    }
    for (; p != end; ++p)
        o = decode_byte(*p, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#endif

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
#if defined(__SSE2__)
    return decode_block_sse2(in, out, column);
#else
    return decode_block_scalar(in, out, column);
#endif
}

result decode_source(platform::file in, platform::file out)
{
    // Fixed buffers: memory does not grow with the input, and the output
    // block always has room for the worst case of its input block.
    constexpr std::size_t block = 64 * 1024;
    static std::array<unsigned char, block> input;
    static std::array<unsigned char, output_room(block)> output;

    unsigned column = 0;
    for (;;) {
        const std::ptrdiff_t got = platform::read_some(in, input);
        if (got == 0)
            return result::done;
        if (got < 0)
            return result::read_failed;
        const std::size_t n = decode_block(
            std::span(input).first(static_cast<std::size_t>(got)), output.data(), column);
        if (!platform::write_all(out, std::span(output).first(n)))
            return result::write_failed;
    }
}

} // namespace decoder
