#include "decoder.hpp"

#include <array>
#include <cstring>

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

std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column)
{
    return decode_block_scalar(in, out, column);
}

result decode_source(platform::file in, platform::file out)
{
    // Fixed buffers: memory does not grow with the input, and the output
    // block always has room for the worst case of its input block.
    constexpr std::size_t block = 64 * 1024;
    static std::array<unsigned char, block> input;
    static std::array<unsigned char, block * max_expansion> output;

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
