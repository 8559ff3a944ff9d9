// Wildcard patterns against names, with letter case ignored as the system
// ignores it: held to the system's own comparison of letters.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "startup/wildcard.hpp"
#include "text/utf.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#include <cwchar>
#include <locale.h>
#endif

namespace {

TEST(Wildcard, MatchesNamesAgainstPatterns)
{
    const struct {
        const char *pattern;
        const char *name;
        bool matches;
    } cases[] = {
        {"*", "PROG.GEN", true},
        {"*.GEN", "PROG.GEN", true},
        {"*.GEN", "PROG.GENX", false},
        {"*.GEN", ".GEN", true},
        {"P*G*.G?N", "PROGRAM.GEN", true},
        {"*A*A*A", "AXA", false},
        {"*A*A*A", "AXAXA", true},
        {"?", "A", true},
        {"?", "", false},
        {"?", "AB", false},
        {"??.GEN", "AB.GEN", true},
        {"", "", true},
        {"", "A", false},
        // "*.*" is every name, "*." every name without a dot, as at every
        // DOS and Windows prompt; a ".*" at the end may stand for nothing.
        {"*.*", "PROG.GEN", true},
        {"*.*", "PROG", true},
        {"*.*", "A.B.C", true},
        {"PROG.*", "PROG", true},
        {"PROG.*", "PROGX", false},
        {"*.", "PROG", true},
        {"*.", "PROG.GEN", false},
        {"P?OG.", "PROG", true},
        // Letter case is ignored, in every script.
        {"prog.gen", "PROG.GEN", true},
        {"*.gen", "Prog.Gen", true},
        {"ÉTÉ.*", "été.gen", true},
        {"ПРОГ*", "прог.gen", true},
        {"Σ*", "σ.gen", true},
        {"Łódź*", "łÓDŹ", true},
        {"ґ*", "ҐРУНТ.GEN", true},
        {"ά*", "ΆΛΦΑ.GEN", true},
        {"ș*", "ȘARPE.GEN", true},
        {"ա*", "ԱՐԱՄ.GEN", true},
        {"ԱՐԱՄ.*", "արամ.gen", true},
        {"ґ*", "ГРУНТ.GEN", false},
        // "?" is one character, not one byte.
        {"?.GEN", "日.GEN", true},
        {"??.GEN", "日.GEN", false},
        // Sets and ranges, negated with "!".
        {"[ab].GEN", "B.GEN", true},
        {"[ab].GEN", "C.GEN", false},
        {"[a-c]1", "b1", true},
        {"[A-C]1", "d1", false},
        {"[!a-c]1", "d1", true},
        {"[!a-c]1", "A1", false},
        {"[]x]", "]", true},
        {"[]x]", "X", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[*?]", "?", true},
        {"[*?]", "A", false},
        // A range's bounds are as given: a character lies in it when it,
        // or its other case, does.
        {"[@-B]", "@", true},
        {"[@-B]", "A", true},
        {"[@-B]", "b", true},
        {"[@-B]", "_", false},
        {"[@-B]", "^", false},
        {"[@-B]", "`", false},
        {"[Ґ-Ґ]", "ґ", true},
        // A "[" without its "]" is a plain character.
        {"A[B", "A[B", true},
        {"A[B", "AB", false},
        {"[", "[", true},
        // An invalid byte matches only itself.
        {"A?", "A\xFF", true},
        {"A\xFF", "A\xFF", true},
        {"A\xFE", "A\xFF", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
        EXPECT_EQ(startup::matches(c.pattern, c.name), c.matches);
    }
}

TEST(Wildcard, KnowsPatterns)
{
    const auto is_pattern = [](std::string_view p) {
        return std::any_of(p.begin(), p.end(), startup::is_wildcard);
    };
    for (const char *p : {"*.GEN", "A?", "[AB]", "[", "SUB\\*"})
        EXPECT_TRUE(is_pattern(p)) << p;
    for (const char *p : {"PROG.GEN", "O'NEIL.GEN", "@list", "a]b", "%s"})
        EXPECT_FALSE(is_pattern(p)) << p;
}

#if !defined(_WIN32)
locale_t utf8_locale()
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8;
}
#endif

// Whether the system itself takes A and B for the same letter, case
// ignored: on Windows the ordinal comparison that its file systems make;
// elsewhere the C library's comparison in a UTF-8 locale.
bool same_to_the_system(char32_t a, char32_t b)
{
#if defined(_WIN32)
    std::u16string x;
    std::u16string y;
    text::append_utf16(x, a);
    text::append_utf16(y, b);
    return CompareStringOrdinal(reinterpret_cast<const wchar_t *>(x.data()),
                                static_cast<int>(x.size()),
                                reinterpret_cast<const wchar_t *>(y.data()),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
#else
    const wchar_t x[2] = {static_cast<wchar_t>(a), 0};
    const wchar_t y[2] = {static_cast<wchar_t>(b), 0};
    return ::wcscasecmp_l(x, y, utf8_locale()) == 0;
#endif
}

std::string utf8_of(char32_t c)
{
    std::u16string units;
    text::append_utf16(units, c);
    return text::to_utf8(units);
}

// The letters whose capital and small forms are not each other's (the
// Kelvin sign's small form is "k", whose capital is "K"), so that a fold to
// small letters and a fold to capitals disagree; and characters beyond
// U+FFFF, which are two UTF-16 units and must be compared whole.
TEST(Wildcard, IgnoresLetterCaseAsTheSystemDoesWhereFoldsDisagree)
{
#if !defined(_WIN32)
    if (utf8_locale() == locale_t{})
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
#endif
    const struct {
        char32_t a;
        char32_t b;
    } pairs[] = {
        {0x212A, U'k'},     {0x212A, U'K'},     {0x017F, U's'},     {0x017F, U'S'},
        {0x0130, U'i'},     {0x0130, U'I'},     {0x0131, U'I'},     {0x0131, U'i'},
        {0x03C2, 0x03A3},   {0x03C2, 0x03C3},   {0x1E9E, 0x00DF},   {0x2126, 0x03C9},
        {0x1F600, 0x1F603}, {0x1F600, 0x1F600}, {0x10400, 0x10428}, {0x1E900, 0x1E922},
    };
    for (const auto &p : pairs) {
        for (const auto &[a, b] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(a)
                                            << " against U+" << static_cast<unsigned>(b));
            EXPECT_EQ(startup::matches(utf8_of(a), utf8_of(b)), same_to_the_system(a, b));
            EXPECT_EQ(startup::matches(utf8_of(a) + "*", utf8_of(b) + ".GEN"),
                      same_to_the_system(a, b));
        }
    }
}

#if !defined(_WIN32)
// Letter case on POSIX held to the Unicode Character Database's own simple
// mappings, written out here, so that a C library that maps a script
// differently, or not at all, fails where the comparison with the same
// library as the program's would not. Two characters are the same letter
// when their small forms are.
TEST(Wildcard, IgnoresLetterCaseAsUnicodeMapsSmallLetters)
{
    if (utf8_locale() == locale_t{})
        GTEST_SKIP() << "no C.UTF-8 locale, so letter case is the C locale's";
    const struct {
        char32_t a;
        char32_t b;
        bool same;
    } cases[] = {
        {U'A', U'a', true},       {U'Z', U'z', true},       {U'@', U'`', false},
        {U'[', U'{', false},      {0x00C0, 0x00E0, true},   {0x0178, 0x00FF, true},
        {0x00D7, 0x00F7, false},  {0x0100, 0x0101, true},   {0x01C4, 0x01C6, true},
        {0x01C5, 0x01C6, true},   {0x0130, U'i', true},     {0x0131, U'i', false},
        {0x0131, U'I', false},    {0x017F, U's', false},    {0x212A, U'k', true},
        {0x2126, 0x03C9, true},   {0x00B5, 0x03BC, false},  {0x039C, 0x03BC, true},
        {0x03A3, 0x03C2, false},  {0x03A3, 0x03C3, true},   {0x1E9E, 0x00DF, true},
        {0x0416, 0x0436, true},   {0x0531, 0x0561, true},   {0x10A0, 0x2D00, true},
        {0x1C90, 0x10D0, true},   {0x13A0, 0xAB70, true},   {0x2160, 0x2170, true},
        {0x24B6, 0x24D0, true},   {0xFF21, 0xFF41, true},   {0xFF21, U'a', false},
        {0x10400, 0x10428, true}, {0x1E900, 0x1E922, true}, {0x1F600, 0x1F603, false},
    };
    for (const auto &c : cases) {
        for (const auto &[a, b] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(a)
                                            << " against U+" << static_cast<unsigned>(b));
            EXPECT_EQ(startup::matches(utf8_of(a), utf8_of(b)), c.same);
            EXPECT_EQ(startup::matches(utf8_of(a) + "*", utf8_of(b) + ".GEN"), c.same);
        }
    }
}
#endif

// Every character of the Basic Multilingual Plane, as a pattern, against
// the characters at the distances where scripts put their other case: the
// matcher must take two letters for the same exactly when the system does.
TEST(Wildcard, IgnoresLetterCaseAsTheSystemDoes)
{
#if !defined(_WIN32)
    if (utf8_locale() == locale_t{})
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
#endif
    const int distances[] = {1, 2, 8, 16, 26, 32, 37, 48, 63, 64, 74, 80, 86, 100, 128, 3008};
    int differences = 0;
    int pairs = 0;
    for (char32_t a = 0x21; a < 0x10000; ++a) {
        if ((a >= 0xD800 && a <= 0xDFFF) || a == U'*' || a == U'?' || a == U'[' || a == U'.')
            continue;
        const std::string pattern = text::to_utf8(std::u16string(1, char16_t(a)));
        for (const int d : distances) {
            for (const char32_t b : {a + d, a - d}) {
                if (b < 0x21 || b >= 0x10000 || (b >= 0xD800 && b <= 0xDFFF))
                    continue;
                const bool expected = same_to_the_system(a, b);
                pairs += expected ? 1 : 0;
                const std::string name = text::to_utf8(std::u16string(1, char16_t(b)));
                if (startup::matches(pattern, name) != expected && ++differences <= 20)
                    ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(a) << " and U+"
                                  << static_cast<unsigned>(b) << ": the system says "
                                  << (expected ? "same" : "different");
            }
        }
    }
    EXPECT_EQ(differences, 0);
    // The comparison found the case pairs of many scripts.
    EXPECT_GT(pairs, 1500);
}

} // namespace
