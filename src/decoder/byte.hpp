// The conversion of one byte: the reference that every kernel is held to,
// and the tail of every vector kernel. Each kernel's file includes this and
// keeps its own copy, since everything here has internal linkage: no copy
// built for one instruction set can be linked into code for another.
#pragma once

#include <cstddef>
#include <cstring>

#include "decoder.hpp"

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

// The standard library's min and max are shared templates; these are not.
constexpr unsigned least(unsigned a, unsigned b) { return a < b ? a : b; }
constexpr unsigned most(unsigned a, unsigned b) { return a < b ? b : a; }

// Converts one byte. Every line feed written, the one for a line end and
// the one that 0x0A and 0x8A stand for, is stored as CR LF. The column
// saturates at field_column: all that matters is whether a line has
// reached it.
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
    column = least(column + 1, field_column);
    return out;
}

// Converts the bytes from P to END one at a time, and returns the end of
// their output: the scalar kernel, and what a vector kernel leaves after its
// last whole window.
inline unsigned char *decode_bytes(const unsigned char *p, const unsigned char *end,
                                   unsigned char *out, unsigned &column)
{
    // A local column, which the stores through OUT cannot be taken to change.
    unsigned col = column;
    for (; p != end; ++p)
        out = decode_byte(*p, out, col);
    column = col;
    return out;
}

} // namespace

} // namespace decoder
