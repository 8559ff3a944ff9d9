/*
 * Converts text between UTF-8, UTF-16 and code points, accepting malformed input instead of
 * failing on it. The readers of UTF-8 share one walk, each_character, which has decode_one take a
 * character at a time and tells it whether the previous one was a high surrogate. An unpaired
 * surrogate passes through the conversions in its three-byte form. A byte that fits no sequence
 * becomes a value from invalid upwards, which the callers keep, count or replace.
 */
#include "text/utf.hpp"

namespace text {

namespace {

// The character that begins at TEXT[I], and its length in bytes; an
// invalid byte has length 1. AFTER_HIGH tells that the character before it
// was a high surrogate in its three-byte form.
char32_t decode_one(std::string_view text, std::size_t i, bool after_high, std::size_t &length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = byte(0);
    length = 1;
    if (b < 0x80)
        return b;
    // The lead byte sets the length and the range of the second byte, which
    // is what rules out overlong forms and code points above U+10FFFF.
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return invalid + b;
    }
    // The length test comes first, since byte(1) may lie past the end of the text.
    if (i + n > text.size() || byte(1) < low || byte(1) > high)
        return invalid + b;
    // The mask keeps the payload of the lead byte: for E2 82 AC, n is 3, the mask 0x0F, and c
    // grows from 0x2 to 0x82 to 0x20AC.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return invalid + b;
        c = c << 6 | (byte(k) & 0x3F);
    }
    // Accepted, the two halves would join into one pair in UTF-16 and come back as four bytes
    // instead of six. Here length is still 1, so the walk resumes at the next byte.
    if (after_high && is_low_surrogate(c))
        return invalid + b;
    length = n;
    return c;
}

// Surrogates get no special case and take the three-byte branch.
void append_utf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Calls F with each character of TEXT in turn.
template <typename F> void each_character(std::string_view text, F f)
{
    bool after_high = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = decode_one(text, i, after_high, length);
        after_high = is_high_surrogate(c);
        f(c);
        i += length;
    }
}

} // namespace

std::u32string code_points(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    each_character(text, [&](char32_t c) { out += c; });
    return out;
}

std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    each_character(text, [&](char32_t) { ++count; });
    return count;
}

std::string to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1]))
            c = from_surrogates(c, text[++i]);
        append_utf8(out, c);
    }
    return out;
}

std::u16string to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    each_character(text, [&](char32_t c) { append_utf16(out, c); });
    return out;
}

void append_utf16(std::u16string &out, char32_t c)
{
    // Every invalid byte becomes the same unit, so which byte it was is lost here.
    if (c >= invalid) {
        out += u'\uFFFD';
    } else if (c >= 0x10000) {
        // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

std::string readable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    each_character(text, [&](char32_t c) {
        append_utf8(out, c >= invalid || is_surrogate(c) ? U'\uFFFD' : c);
    });
    return out;
}

std::size_t whole_characters(std::u16string_view text, std::size_t most)
{
    if (most >= text.size())
        return text.size();
    // A cut between the halves of a pair moves back by one. A limit of 1 is returned even before a
    // pair, so a nonzero limit on nonempty text never gives 0.
    if (most > 1 && is_high_surrogate(text[most - 1]) && is_low_surrogate(text[most]))
        return most - 1;
    return most;
}

} // namespace text
