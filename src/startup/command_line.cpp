/*
 * Splits text into words that record for each byte whether it stood in quotes, and does the
 * reverse for a single argument. Both splitters share one argument scanner; the command line first
 * has its name taken off by simpler rules. Text and quote flags grow together through one helper.
 */
#include "startup/command_line.hpp"

namespace startup {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Keeps text and flags the same length, so an index into one is valid in the other. A count of 0
// adds nothing.
void append(word &w, char c, bool quoted, std::size_t count = 1)
{
    w.text.append(count, c);
    w.quoted.insert(w.quoted.end(), count, quoted);
}

// Reads one argument from P on; P is left after it. A line end ends it,
// quoted or not: no file name holds one.
word take_argument(std::string_view text, std::size_t &p)
{
    word w;
    bool in_quotes = false;
    while (p < text.size()) {
        std::size_t backslashes = 0;
        while (p < text.size() && text[p] == '\\') {
            ++backslashes;
            ++p;
        }
        // Saved before the quote can toggle the state, since the backslashes stood before it: in
        // a\\"b" the backslash kept is unquoted and the b quoted.
        const bool were_quoted = in_quotes;
        bool copy = true;
        if (p < text.size() && text[p] == '"') {
            if (backslashes % 2 == 0) {
                if (in_quotes && p + 1 < text.size() && text[p + 1] == '"') {
                    ++p;
                } else {
                    copy = false;
                    in_quotes = !in_quotes;
                }
            }
            backslashes /= 2;
        }
        append(w, '\\', were_quoted, backslashes);
        if (p >= text.size())
            break;
        if (is_line_end(text[p]))
            break;
        if (!in_quotes && is_blank(text[p]))
            break;
        if (copy)
            append(w, text[p], in_quotes);
        ++p;
    }
    return w;
}

std::vector<word> split_arguments(std::string_view text, std::size_t p)
{
    std::vector<word> words;
    for (;;) {
        while (p < text.size() && (is_blank(text[p]) || is_line_end(text[p])))
            ++p;
        if (p >= text.size())
            return words;
        words.push_back(take_argument(text, p));
    }
}

} // namespace

std::vector<word> split_command_line(std::string_view line)
{
    word program;
    bool in_quotes = false;
    std::size_t p = 0;
    for (; p < line.size() && !is_line_end(line[p]) && (in_quotes || !is_blank(line[p])); ++p) {
        if (line[p] == '"')
            in_quotes = !in_quotes;
        else
            append(program, line[p], in_quotes);
    }
    std::vector<word> words = split_arguments(line, p);
    words.insert(words.begin(), std::move(program));
    return words;
}

std::vector<word> split_words(std::string_view text) { return split_arguments(text, 0); }

std::string quoted_argument(const std::string &arg)
{
    // An empty argument needs quotes too, or it would vanish between its neighbours.
    if (!arg.empty() && arg.find_first_of(" \t\r\n\"*?[") == std::string::npos && arg[0] != '@')
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three, which read back as one and a literal quote.
        // Before other characters backslashes stay as they are.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

} // namespace startup
