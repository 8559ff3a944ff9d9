#include "decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(DECRUSH_SSE2)
#include <emmintrin.h>
#endif

namespace decoder {

namespace {

// Byte values whose meaning is not just "write my lowered character".
constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char top_bit = 0x80;

constexpr bool is_line_end(unsigned char b) { return (b & 0x7F) == cr; }

// 0x0A and 0x8A: a line feed is written, but the line goes on.
constexpr bool is_line_feed(unsigned char b) { return (b & 0x7F) == lf; }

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
    if ((b & top_bit) != 0 && !is_line_feed(b)) {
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

#if defined(DECRUSH_SSE2)

// In the SSE2 path each special byte (line end, line feed, field byte) is
// split in two. Its prefix, the padding of a field or the CR before a line
// feed, is written by a step of its own; its character, lowered, or LF for
// a line end, is copied with the plain run that follows it. A line end
// leaves the column at -1 (all ones), so that its copied LF brings it to 0.
enum prefix_kind : unsigned char { field_prefix, cr_prefix };

// The prefix of each byte value (what plain bytes get is never used).
constexpr std::array<unsigned char, 256> prefix_kinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        kinds[v] = is_line_end(b) || is_line_feed(b) ? cr_prefix : field_prefix;
    }
    return kinds;
}();

// How the column changes: column = (column & keep) | set.
constexpr std::array<unsigned, 256> column_keep = [] {
    std::array<unsigned, 256> keep{};
    for (unsigned v = 0; v < 256; ++v)
        keep[v] = is_line_feed(static_cast<unsigned char>(v)) ? ~0U : 0;
    return keep;
}();

constexpr std::array<unsigned, 256> column_set = [] {
    std::array<unsigned, 256> set{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        set[v] = is_line_end(b) ? ~0U : is_line_feed(b) ? 0 : field_column;
    }
    return set;
}();

// The length of a prefix, by its kind and the column before it: the padding
// of a field, or the one CR.
constexpr std::array<std::array<unsigned char, field_column + 1>, 2> prefix_lengths = [] {
    std::array<std::array<unsigned char, field_column + 1>, 2> lengths{};
    for (unsigned c = 0; c <= field_column; ++c) {
        lengths[field_prefix][c] =
            static_cast<unsigned char>(c < field_column ? field_column - c : 1);
        lengths[cr_prefix][c] = 1;
    }
    return lengths;
}();

// The prefix's bytes, by kind; a store of 16 lies within the room that the
// byte may use, and the bytes that follow overwrite what is not kept.
alignas(16) constexpr unsigned char prefix_bytes[2][16] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {cr, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};

// Branch-free, because which kind of special byte comes next is what a
// branch predictor guesses worst.
inline unsigned char *write_prefix(unsigned char b, unsigned char *out, unsigned &column)
{
    const unsigned kind = prefix_kinds[b];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_load_si128(reinterpret_cast<const __m128i *>(prefix_bytes[kind])));
    out += prefix_lengths[kind][column];
    column = (column & column_keep[b]) | column_set[b];
    return out;
}

// What 16 bytes become when copied: the low 7 bits, capitals lowered, and
// CR (a line end) turned into LF. Adding 0x3F moves "A" to "Z" onto the 26
// smallest signed values, so that one signed compare finds them.
inline __m128i copied16(__m128i v, __m128i line_end)
{
    const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    const __m128i shifted = _mm_add_epi8(low, _mm_set1_epi8(0x3F));
    const __m128i capital = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 26));
    const __m128i lowered = _mm_add_epi8(low, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    return _mm_xor_si128(lowered, _mm_and_si128(line_end, _mm_set1_epi8(cr ^ lf)));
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
    column = std::min(column + static_cast<unsigned>(length), field_column);
    return out + length;
}

#endif

} // namespace

// The scalar path: one byte at a time, as plainly as the conversion can be
// said. It is the reference that the tests hold every other path to, and the
// path for processors that have no fast one.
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

#if defined(DECRUSH_SSE2)

// The SSE2 path. Between two special bytes the output is the input lowered,
// byte for byte. So each 64-byte window of input is classified at once, as a
// bit mask of its special bytes, and converted at once into a small buffer;
// then each special byte writes its prefix and the run from it to the next
// one is copied from the buffer 16 bytes at a time. A run's stores may reach
// up to 32 bytes past its end (the output_room slack); the bytes that follow
// overwrite the excess. The last window ends at or before the end of the
// input, and the scalar step does the rest.
std::size_t decode_block_sse2(std::span<const unsigned char> in, unsigned char *out,
                              unsigned &column)
{
    constexpr std::size_t window = 64;
    const unsigned char *p = in.data();
    const unsigned char *const end = p + in.size();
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
            _mm_store_si128(reinterpret_cast<__m128i *>(converted + at), copied16(v, line_end));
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
    for (; p != end; ++p)
        o = decode_byte(*p, o, col);
    column = col;
    return static_cast<std::size_t>(o - out);
}

#endif

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out, unsigned &column)
{
#if defined(DECRUSH_SSE2)
    return decode_block_sse2(in, out, column);
#else
    return decode_block_scalar(in, out, column);
#endif
}

result decode_source(platform::file in, platform::file out)
{
    // Fixed buffers, so memory does not grow with the input. Reads and
    // writes are few and large, because each call costs much beyond its
    // bytes; the output gathers until the next piece might not fit. Input is
    // converted a piece at a time, so that the output room kept free for the
    // worst case stays small beside the buffer.
    constexpr std::size_t block = std::size_t{1024} * 1024;
    constexpr std::size_t piece = std::size_t{16} * 1024;
    constexpr std::size_t gathered = std::size_t{1024} * 1024;
    static std::array<unsigned char, block> input;
    static std::array<unsigned char, gathered> output;

    unsigned column = 0;
    std::size_t held = 0;
    const auto write_held = [&] {
        const bool written = platform::write_all(out, std::span(output).first(held));
        held = 0;
        return written;
    };
    for (;;) {
        const std::ptrdiff_t got = platform::read_some(in, input);
        if (got <= 0) {
            // What was converted before a failed read is kept.
            if (!write_held())
                return result::write_failed;
            return got == 0 ? result::done : result::read_failed;
        }
        const auto data = std::span(input).first(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto part = data.subspan(at, std::min(piece, data.size() - at));
            if (held + output_room(part.size()) > output.size() && !write_held())
                return result::write_failed;
            held += decode_block(part, output.data() + held, column);
        }
    }
}

} // namespace decoder
