// Text encodings: UTF-8, the form of every name inside the program, and
// UTF-16, the form of every name at the Windows API.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// An invalid byte B decodes to invalid + B: one character of its own, out of
// the way of every real code point, so that such names still match and
// count byte for byte.
inline constexpr char32_t invalid = 0x110000;

// Decodes UTF-8 strictly: an overlong form, a code point above U+10FFFF, a
// truncated sequence or a stray continuation byte is an invalid byte, never
// another character. A lone surrogate in its three-byte form decodes to
// itself, since that is how names read from Windows carry one (to_utf8);
// a pair of such forms does not, so that no two texts give the same UTF-16.
std::u32string code_points(std::string_view text);

// The number of characters in TEXT, a code point or an invalid byte each.
std::size_t characters(std::string_view text);

// UTF-16 to UTF-8 and back. An unpaired surrogate, which file names on
// Windows may hold, is carried through as its three-byte form, so that
// every name read from the system can be opened again; an invalid byte
// becomes U+FFFD.
std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// UTF-16's surrogates: a character above U+FFFF is a high surrogate and a
// low one; either alone is no character.
constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr char32_t from_surrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends C to OUT as one UTF-16 unit, or as a surrogate pair above
// U+FFFF; an invalid byte's character becomes U+FFFD.
void append_utf16(std::u16string &out, char32_t c);

// TEXT as valid UTF-8 for a person to read: every invalid byte and every
// lone surrogate shown as U+FFFD.
std::string readable(std::string_view text);

// How many of the first MOST units of TEXT to take so as not to end inside
// a surrogate pair; at least one when MOST is at least one and TEXT is not
// empty.
std::size_t whole_characters(std::u16string_view text, std::size_t most);

} // namespace text
