// A command line, or a response file, split into words as the Microsoft C
// runtime splits a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random.hpp"
#include "startup/command_line.hpp"
#include "support.hpp"
#include "text/utf.hpp"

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

#if defined(DECRUSH_UCRT_WORDS)
// Command lines for the differential test: each step appends one of the
// pieces below, so that blanks at the start, lone and doubled quotes, runs
// of backslashes before quotes and at the end, and tabs all come up; and
// lists of arguments quoted as a program that starts decrush quotes them.
// No line holds a CR or LF: the runtime keeps them within a word, where
// the program ends the word.
std::vector<std::string> generated_lines(int count)
{
    const char *const pieces[] = {" ",      "  ", "\t", "\"", "\"\"", "\"\"\"", "\\", "\\\\",
                                  "\\\\\\", "a",  "b",  "é",  "*",    "'",      "@",  "x.GEN"};
    const std::string alphabet = "ab \t\"\\*?[@'";
    random_numbers random{1987};
    const auto next = [&](std::size_t below) { return random.below(static_cast<unsigned>(below)); };
    std::vector<std::string> lines;
    for (int round = 0; round < count; ++round) {
        std::string line;
        if (round % 2 == 0) {
            for (unsigned n = next(12); n > 0; --n)
                line += pieces[next(std::size(pieces))];
        } else {
            line = next(3) == 0 ? " decrush" : "\"C:\\My Tools\\decrush.exe\"";
            for (unsigned n = next(5); n > 0; --n) {
                std::string arg;
                for (unsigned k = next(7); k > 0; --k)
                    arg += alphabet[next(alphabet.size())];
                line += next(4) == 0 ? "\t" : " ";
                line += startup::quoted_argument(arg);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Whether the program's name in LINE holds a quote after a backslash, or
// two quotes in a row: the documentation gives the name quotes alone, but
// Wine's runtime splits it by the rules of the other words, which read
// these otherwise (and may end the name elsewhere).
bool name_rules_differ(const std::string &line)
{
    bool in_quotes = false;
    for (std::size_t p = 0; p < line.size() && (in_quotes || (line[p] != ' ' && line[p] != '\t'));
         ++p) {
        if (line[p] != '"')
            continue;
        if ((p > 0 && line[p - 1] == '\\') || (p + 1 < line.size() && line[p + 1] == '"'))
            return true;
        in_quotes = !in_quotes;
    }
    return false;
}

std::string listed(const std::vector<std::u16string> &words)
{
    std::string s;
    for (const std::u16string &w : words)
        s.append("[").append(text::to_utf8(w)).append("]");
    return s;
}
#endif

// The Universal C Runtime itself splits each generated command line, in a
// program of its own started with that line; split_command_line must give
// the same words.
TEST(CommandLine, SplitsAsTheUniversalCRuntimeItself)
{
    if (!support::on_windows)
        GTEST_SKIP() << "needs the Universal C Runtime of Windows";
#if defined(DECRUSH_UCRT_WORDS)
    std::vector<std::string> lines = generated_lines(2000);
    // The cases of the documented rules, each once for certain.
    for (const char *line :
         {"", " ", "\t", " A.GEN", "  decrush.exe A.GEN", "p \"a\"\"b\" c", "p a\\\\\"b c\" d",
          "p a\\\\\\\"b c", "p \"open", "p \\\\", "\"p q\"r s", "p\t\"\"\t\"\""})
        lines.emplace_back(line);
    std::vector<std::u16string> wide;
    wide.reserve(lines.size());
    for (const std::string &line : lines)
        wide.push_back(text::to_utf16(line));
    const std::vector<std::vector<std::u16string>> runtime =
        support::c_runtime_words(DECRUSH_UCRT_WORDS, wide);
    ASSERT_EQ(runtime.size(), lines.size());
    int differences = 0;
    int compared = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (name_rules_differ(lines[i]))
            continue;
        ++compared;
        std::vector<std::u16string> ours;
        for (const startup::word &w : startup::split_command_line(lines[i]))
            ours.push_back(text::to_utf16(w.text));
        std::vector<std::u16string> theirs = runtime[i];
        // An empty command line: the runtime names the program by its own
        // path, which no rule of the documentation says; the program does
        // not use its name, and gives an empty one.
        if (lines[i].empty() && !theirs.empty() && theirs[0] != u"(failed)")
            theirs[0].clear();
        if (ours != theirs && ++differences <= 20)
            ADD_FAILURE() << "[" << lines[i] << "]: the runtime gives " << listed(theirs)
                          << ", split_command_line " << listed(ours);
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(compared, static_cast<int>(lines.size() / 2));
#endif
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
