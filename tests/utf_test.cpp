// UTF-8 and UTF-16: names carried between the two, strict decoding, the
// count of characters, text shown to a person, and console chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.hpp"

namespace {

TEST(Utf, CarriesEveryNameBetweenUtf16AndUtf8)
{
    const std::u16string names[] = {
        u"PROG.GEN",
        u"\u00E9t\u00E9.GEN",
        u"\u0444\u0430\u0439\u043B.GEN",
        u"\u65E5\u672C.GEN",
        u"\U0001F600.GEN",
        // Unpaired surrogates, which Windows allows in names.
        u"\xD800.GEN",
        u"A\xDC00",
        u"\xDBFF",
        u"\xDC00\xD800",
    };
    for (const std::u16string &name : names)
        EXPECT_EQ(text::to_utf16(text::to_utf8(name)), name);
    EXPECT_EQ(text::to_utf8(u"\u00E9\u65E5\U0001F600"), "é日😀");
}

// Each text, with its characters: a code point, or an invalid byte B as
// text::invalid + B.
TEST(Utf, DecodesStrictly)
{
    constexpr char32_t bad = text::invalid;
    const struct {
        const char *what;
        std::string text;
        std::u32string points;
    } cases[] = {
        {"ASCII", "A.GEN", U"A.GEN"},
        {"two, three and four bytes", "é日😀", U"é日😀"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"an overlong dot, which must not end a name",
         "X\xC0\xAEGEN",
         {U'X', bad + 0xC0, bad + 0xAE, U'G', U'E', U'N'}},
        {"an overlong NUL, which must not cut a name short",
         "A\xC0\x80Z",
         {U'A', bad + 0xC0, bad + 0x80, U'Z'}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {bad + 0xE0, bad + 0x80, bad + 0xAF}},
        {"an overlong four-byte form",
         "\xF0\x82\x82\xAC",
         {bad + 0xF0, bad + 0x82, bad + 0x82, bad + 0xAC}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {bad + 0xF4, bad + 0x90, bad + 0x80, bad + 0x80}},
        {"a lead byte that no form has", "\xF5\x80", {bad + 0xF5, bad + 0x80}},
        {"truncated at the end", "A\xE2\x82", {U'A', bad + 0xE2, bad + 0x82}},
        {"truncated by a plain byte", "\xE2\x82Z", {bad + 0xE2, bad + 0x82, U'Z'}},
        {"a stray continuation byte",
         "\x80"
         "A",
         {bad + 0x80, U'A'}},
        // Names from Windows carry a lone surrogate in its three-byte form;
        // two such forms that would make a pair are not one.
        {"a lone surrogate", "\xED\xA0\x80", {0xD800}},
        {"a pair in two three-byte forms",
         "\xED\xA0\x80\xED\xB0\x80",
         {0xD800, bad + 0xED, bad + 0xB0, bad + 0x80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::code_points(c.text), c.points);
        EXPECT_EQ(text::characters(c.text), c.points.size());
    }
    // An invalid byte is never another character on the way to Windows.
    EXPECT_EQ(text::to_utf16("X\xC0\xAEGEN"), u"X\uFFFD\uFFFDGEN");
    EXPECT_EQ(text::to_utf16("A\xC0\x80Z"), u"A\uFFFD\uFFFDZ");
}

TEST(Utf, ShowsValidUtf8)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"été 日本 😀", "été 日本 😀"},
        {"A\xED\xA0\x80.GEN", "A\xEF\xBF\xBD.GEN"},
        {"A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"X\xC0\xAEGEN", "X\xEF\xBF\xBD\xEF\xBF\xBDGEN"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::readable(c.text), c.shown) << c.text;
}

TEST(Utf, CutsConsoleTextBetweenCharacters)
{
    const std::u16string text = u"ab\U0001F600c";
    const struct {
        std::size_t most;
        std::size_t taken;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {9, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(text::whole_characters(text, c.most), c.taken) << c.most;
    // A pair that alone is longer than MOST still moves on.
    EXPECT_EQ(text::whole_characters(u"\U0001F600", 1), 1U);
    EXPECT_EQ(text::whole_characters(u"\xD800\xD800", 1), 1U);
}

} // namespace
