// A command line, or a response file, split into words as the Microsoft C
// runtime splits a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random.hpp"
#include "startup/command_line.hpp"

namespace {

using words = std::vector<std::string>;

// Each word, its quoted runs in braces: a"b c"d is "a{b c}d".
words shown(const std::vector<startup::word> &split)
{
    words out;
    for (const startup::word &w : split) {
        std::string s;
        bool open = false;
        for (std::size_t i = 0; i < w.text.size(); ++i) {
            if (w.quoted[i] != open) {
                s += open ? '}' : '{';
                open = w.quoted[i];
            }
            s += w.text[i];
        }
        if (open)
            s += '}';
        out.push_back(s);
    }
    return out;
}

TEST(CommandLine, SplitsAsTheCRuntimeDoes)
{
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        // The program's name starts at the first character: blanks before
        // it give an empty name, and a line of blanks, or none, is a name
        // alone.
        {"", {""}},
        {"  \t ", {""}},
        {" A.GEN", {"", "A.GEN"}},
        {"  decrush.exe A.GEN", {"", "decrush.exe", "A.GEN"}},
        {"decrush", {"decrush"}},
        {"decrush A.GEN  B.GEN\tC.GEN ", {"decrush", "A.GEN", "B.GEN", "C.GEN"}},
        // The program's name takes quotes, and its backslashes are plain.
        {"\"C:\\Program Files\\decrush.exe\" A", {"{C:\\Program Files\\decrush.exe}", "A"}},
        {"C:\\tools\\decrush.exe\\\" A", {"C:\\tools\\decrush.exe\\{ A}"}},
        {"\"p q\"x y", {"{p q}x", "y"}},
        // Quotes group, anywhere in a word.
        {"p \"a b c\" d", {"p", "{a b c}", "d"}},
        {"p a\"b c\"d", {"p", "a{b c}d"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"unended quote", {"p", "{unended quote}"}},
        {"p \"MY DIR\"\\*.GEN", {"p", "{MY DIR}\\*.GEN"}},
        // Backslashes: plain unless before a quote; 2n give n, 2n+1 give
        // n and a literal quote.
        {"p a\\b c:\\d\\", {"p", "a\\b", "c:\\d\\"}},
        {"p \"ab\\\"c\" \"\\\\\" d", {"p", "{ab\"c}", "{\\}", "d"}},
        {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "d{e f}g", "h"}},
        {"p a\\\\\\\"b c", {"p", "a\\\"b", "c"}},
        {"p a\\\\\\\\\"b c\" d", {"p", "a\\\\{b c}", "d"}},
        // A doubled quote within a quoted run is a quote.
        {"p \"a\"\"b\" c", {"p", "{a\"b}", "c"}},
        {"p \"\"\"\" x", {"p", "{\"}", "x"}},
        // Single quotes are plain characters.
        {"p O'NEIL.GEN 'two words'", {"p", "O'NEIL.GEN", "'two", "words'"}},
        // A line end ends a word, quoted or not, and the program's name.
        {"p a\nb", {"p", "a", "b"}},
        {"p A.GEN\r\nB.GEN\r", {"p", "A.GEN", "B.GEN"}},
        {"p \"a\nb\" c", {"p", "{a}", "b{ c}"}},
        {"decrush.exe\nA.GEN", {"decrush.exe", "A.GEN"}},
        {"\"my\rdecrush\" A.GEN", {"{my}", "decrush{ A.GEN}"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shown(startup::split_command_line(c.line)), c.expected);
    }
}

// Any list of arguments, quoted as a program that starts decrush quotes
// them, is split back into the same list.
TEST(CommandLine, SplitsQuotedArgumentsBackAsTheyWere)
{
    const std::string alphabet = "ab \t\"\\*?[@'";
    random_numbers random{2024};
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> args;
        std::string line = "decrush";
        for (unsigned n = random.below(5); n > 0; --n) {
            std::string arg;
            for (unsigned k = random.below(7); k > 0; --k)
                arg += alphabet[random.below(static_cast<unsigned>(alphabet.size()))];
            args.push_back(arg);
            line += ' ';
            line += startup::quoted_argument(arg);
        }
        std::vector<startup::word> split = startup::split_command_line(line);
        ASSERT_FALSE(split.empty());
        split.erase(split.begin());
        std::vector<std::string> texts;
        texts.reserve(split.size());
        for (const startup::word &w : split)
            texts.push_back(w.text);
        ASSERT_EQ(texts, args) << line;
    }
}

TEST(CommandLine, SplitsAResponseFileAtLineEndsToo)
{
    const struct {
        const char *text;
        words expected;
    } cases[] = {
        {"", {}},
        {"A.GEN\r\nB.GEN\nC.GEN\r\n", {"A.GEN", "B.GEN", "C.GEN"}},
        {"A.GEN B.GEN\t\"two words.GEN\"\n@more", {"A.GEN", "B.GEN", "{two words.GEN}", "@more"}},
        // The first word is an argument like the others, not a program.
        {"a\\\"b", {"a\"b"}},
        // A quote left open ends at the end of its line.
        {"\"MY P.GEN\nA.GEN\nB.GEN\n", {"{MY P.GEN}", "A.GEN", "B.GEN"}},
        {"\"MY P.GEN\r\nA.GEN", {"{MY P.GEN}", "A.GEN"}},
        {"\"line\nend\"", {"{line}", "end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(startup::split_words(c.text)), c.expected);
    }
}

} // namespace
