// The start-up that decrush does for itself on Windows: splitting a command
// line, matching names against patterns, response files and wildcards, and
// the UTF-8 form of names. Plain functions, tested on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quoting.hpp"
#include "startup.hpp"

namespace fs = std::filesystem;

namespace {

// A word as "text" or, when it held quotes, as "<q>text".
std::vector<std::string> shown(const std::vector<startup::word> &words)
{
    std::vector<std::string> out;
    for (const startup::word &w : words)
        out.push_back((w.quoted ? "<q>" : "") + w.text);
    return out;
}

using words = std::vector<std::string>;

TEST(Startup, SplitsACommandLineAsTheCRuntimeDoes)
{
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"decrush", {"decrush"}},
        {"decrush A.GEN  B.GEN\tC.GEN ", {"decrush", "A.GEN", "B.GEN", "C.GEN"}},
        // The program's name takes quotes, and its backslashes are plain.
        {"\"C:\\Program Files\\decrush.exe\" A", {"C:\\Program Files\\decrush.exe", "A"}},
        {"C:\\tools\\decrush.exe\\\" A", {"C:\\tools\\decrush.exe\\ A"}},
        // Quotes group, anywhere in a word.
        {"p \"a b c\" d", {"p", "<q>a b c", "d"}},
        {"p a\"b c\"d", {"p", "<q>ab cd"}},
        {"p \"\" x", {"p", "<q>", "x"}},
        {"p \"unended quote", {"p", "<q>unended quote"}},
        // Backslashes: plain unless before a quote; 2n give n, 2n+1 give
        // n and a literal quote.
        {"p a\\b c:\\d\\", {"p", "a\\b", "c:\\d\\"}},
        {"p \"ab\\\"c\" \"\\\\\" d", {"p", "<q>ab\"c", "<q>\\", "d"}},
        {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "<q>de fg", "h"}},
        {"p a\\\\\\\"b c", {"p", "a\\\"b", "c"}},
        {"p a\\\\\\\\\"b c\" d", {"p", "<q>a\\\\b c", "d"}},
        // A doubled quote within a quoted run is a quote.
        {"p \"a\"\"b\" c", {"p", "<q>a\"b", "c"}},
        // Single quotes are plain characters.
        {"p O'NEIL.GEN 'two words'", {"p", "O'NEIL.GEN", "'two", "words'"}},
        // Line ends are plain within a command line.
        {"p a\nb", {"p", "a\nb"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shown(startup::split_command_line(c.line)), c.expected);
    }
}

// Any list of arguments, quoted as a program that starts decrush quotes
// them, is split back into the same list.
TEST(Startup, SplitsQuotedArgumentsBackAsTheyWere)
{
    const std::string alphabet = "ab \t\"\\*?[@'";
    unsigned state = 2024;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> args;
        std::string line = "decrush";
        state = state * 1103515245 + 12345;
        for (unsigned n = (state >> 16) % 5; n > 0; --n) {
            std::string arg;
            state = state * 1103515245 + 12345;
            for (unsigned k = (state >> 16) % 7; k > 0; --k) {
                state = state * 1103515245 + 12345;
                arg += alphabet[(state >> 16) % alphabet.size()];
            }
            args.push_back(arg);
            line += ' ';
            line += quoted_argument(arg);
        }
        std::vector<startup::word> words = startup::split_command_line(line);
        ASSERT_FALSE(words.empty());
        words.erase(words.begin());
        std::vector<std::string> texts;
        for (const startup::word &w : words)
            texts.push_back(w.text);
        ASSERT_EQ(texts, args) << line;
    }
}

TEST(Startup, SplitsAResponseFileAtLineEndsToo)
{
    const struct {
        const char *text;
        words expected;
    } cases[] = {
        {"", {}},
        {"A.GEN\r\nB.GEN\nC.GEN\r\n", {"A.GEN", "B.GEN", "C.GEN"}},
        {"A.GEN B.GEN\t\"two words.GEN\"\n@more", {"A.GEN", "B.GEN", "<q>two words.GEN", "@more"}},
        // The first word is an argument like the others, not a program.
        {"a\\\"b", {"a\"b"}},
        {"\"line\nend\"", {"<q>line\nend"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(startup::split_words(c.text)), c.expected);
    }
}

TEST(Startup, MatchesNamesAgainstPatterns)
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
        // Letter case is ignored, in every script with plain capitals.
        {"prog.gen", "PROG.GEN", true},
        {"*.gen", "Prog.Gen", true},
        {"ÉTÉ.*", "été.gen", true},
        {"ПРОГ*", "прог.gen", true},
        {"Σ*", "σ.gen", true},
        {"Łódź*", "łÓDŹ", true},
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
        // A "[" without its "]" is a plain character.
        {"A[B", "A[B", true},
        {"A[B", "AB", false},
        {"[", "[", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
        EXPECT_EQ(startup::matches(c.pattern, c.name), c.matches);
    }
}

TEST(Startup, KnowsPatterns)
{
    for (const char *p : {"*.GEN", "A?", "[AB]", "[", "SUB\\*"})
        EXPECT_TRUE(startup::is_pattern(p)) << p;
    for (const char *p : {"PROG.GEN", "O'NEIL.GEN", "@list", "a]b", "%s"})
        EXPECT_FALSE(startup::is_pattern(p)) << p;
}

TEST(Startup, CarriesEveryNameBetweenUtf16AndUtf8)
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
    };
    for (const std::u16string &name : names)
        EXPECT_EQ(startup::to_utf16(startup::to_utf8(name)), name);
    EXPECT_EQ(startup::to_utf8(u"\u00E9\u65E5\U0001F600"), "é日😀");
    EXPECT_EQ(startup::to_utf16("\xFF"), u"\uFFFD");
}

// Expansion in a scratch folder, which becomes the current folder.
class Expand : public testing::Test {
  protected:
    void SetUp() override
    {
        before = fs::current_path();
        dir =
            fs::temp_directory_path() /
            ("decrush-startup-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "SUB");
        fs::current_path(dir);
        for (const char *name :
             {"B.GEN", "A.GEN", "a2.gen", "C.SRC", "SUB/X.GEN", "SUB/Y.GEN", "été.GEN", "Z.GEN"})
            touch(name, "");
    }
    void TearDown() override
    {
        fs::current_path(before);
        fs::remove_all(dir);
    }
    // NAME is UTF-8, which a narrow string is not taken for on Windows.
    static void touch(const std::string &name, const std::string &text)
    {
        std::ofstream f(fs::path(std::u8string(name.begin(), name.end())), std::ios::binary);
        f << text;
    }
    static words expand(const std::string &line)
    {
        std::vector<startup::word> w = startup::split_command_line("decrush " + line);
        w.erase(w.begin());
        return startup::expand(w);
    }
    fs::path before;
    fs::path dir;
};

TEST_F(Expand, ReplacesPatternsByTheNamesThatMatch)
{
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        // Ascending byte order: capitals before small letters, then the
        // rest of UTF-8; not folded, not the locale's order.
        {"*.GEN", {"A.GEN", "B.GEN", "Z.GEN", "a2.gen", "été.GEN"}},
        {"?.GEN", {"A.GEN", "B.GEN", "Z.GEN"}},
        {"[a-b]*", {"A.GEN", "B.GEN", "a2.gen"}},
        {"[!a-b]*.gen", {"Z.GEN", "été.GEN"}},
        {"É*", {"été.GEN"}},
        // The folder is kept as typed.
        {"SUB/?.gen", {"SUB/X.GEN", "SUB/Y.GEN"}},
        {"SUB/../SUB/X*", {"SUB/../SUB/X.GEN"}},
#if defined(_WIN32)
        // Backslashes, and folder names in any letter case, as Windows has them.
        {"SUB\\*.GEN", {"SUB\\X.GEN", "SUB\\Y.GEN"}},
        {"sub\\..\\SUB\\X*", {"sub\\..\\SUB\\X.GEN"}},
#endif
        // No match, no folder, or quoted: as typed.
        {"*.XYZ", {"*.XYZ"}},
        {"NOWHERE\\*.GEN", {"NOWHERE\\*.GEN"}},
        {"\"*.GEN\" \"A\"?.GEN", {"*.GEN", "A?.GEN"}},
        // "." and ".." never match.
        {".*", {".*"}},
        // Several patterns, each sorted on its own, in the order given.
        {"C.* A*", {"C.SRC", "A.GEN", "a2.gen"}},
        {"PLAIN.GEN", {"PLAIN.GEN"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

TEST_F(Expand, ReplacesResponseFilesByTheirWords)
{
    touch("LIST", "A.GEN\r\n\"two words.GEN\"\r\n*.SRC\n");
    touch("NESTED", "B.GEN @LIST Z.GEN");
    touch("SELF", "A.GEN @SELF");
    touch("BOM", "\xEF\xBB\xBF"
                 "A.GEN B.GEN");
    touch("WIDE", std::string("\xFF\xFE"
                              "A\0.\0G\0E\0N\0 \0\xE9\0.\0G\0E\0N\0",
                              24));
    touch("EMPTY", "");
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        {"@LIST", {"A.GEN", "two words.GEN", "C.SRC"}},
        {"@NESTED", {"B.GEN", "A.GEN", "two words.GEN", "C.SRC", "Z.GEN"}},
        {"@MISSING A.GEN", {"@MISSING", "A.GEN"}},
        {"\"@LIST\"", {"@LIST"}},
        {"@BOM", {"A.GEN", "B.GEN"}},
        {"@WIDE", {"A.GEN", "\xC3\xA9.GEN"}},
        {"@EMPTY A.GEN", {"A.GEN"}},
        // A file that names itself ends, at the bound on the nesting.
        {"@SELF",
         {"A.GEN", "A.GEN", "A.GEN", "A.GEN", "A.GEN", "A.GEN", "A.GEN", "A.GEN", "@SELF"}},
        {"@SUB", {"@SUB"}},
        {"@", {"@"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

} // namespace
