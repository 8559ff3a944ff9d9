// The start-up's splitting of a command line held to the Universal C
// Runtime's own, on Windows alone: each generated line is split by a
// program of its own started with that line. The lines are dealt out to
// DECRUSH_UCRT_SHARDS shards, run side by side, since each line is a
// process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random.hpp"
#include "startup/command_line.hpp"
#include "support.hpp"
#include "text/utf.hpp"

namespace {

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
class RuntimeShard : public testing::TestWithParam<int> {};

// split_command_line must give the runtime's words for every line of this
// shard: every DECRUSH_UCRT_SHARDS-th line, from the shard's number on.
TEST_P(RuntimeShard, SplitsAsTheUniversalCRuntimeItself)
{
    std::vector<std::string> all = generated_lines(2000);
    // The cases of the documented rules, each once for certain.
    for (const char *line :
         {"", " ", "\t", " A.GEN", "  decrush.exe A.GEN", "p \"a\"\"b\" c", "p a\\\\\"b c\" d",
          "p a\\\\\\\"b c", "p \"open", "p \\\\", "\"p q\"r s", "p\t\"\"\t\"\""})
        all.emplace_back(line);
    std::vector<std::string> lines;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size();
         i += DECRUSH_UCRT_SHARDS)
        lines.push_back(all[i]);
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
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RuntimeShard, testing::Range(0, DECRUSH_UCRT_SHARDS));

} // namespace
