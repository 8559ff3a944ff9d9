// A command line, or the text of a response file, split into words as the
// Microsoft C runtime splits a command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace startup {

struct word {
    std::string text;
    // For each byte of text, whether it stood within quotes: a quoted
    // wildcard character is a plain one, and a quoted "@" starts no
    // response file.
    std::vector<bool> quoted;
};

// Splits a command line as the Microsoft C runtime does, but for line
// ends. The first word, the program's name, begins at the first character,
// blank or not, and ends at the first blank or tab outside double quotes;
// it takes quotes but no backslash rules, so a line that begins with a
// blank, or holds blanks alone, has an empty name. The other words end at
// blanks and tabs outside double quotes; a double quote groups, and doubled
// within a quoted run it stands for itself; 2n backslashes before a quote
// give n and the quote groups, 2n+1 give n and a literal quote; other
// backslashes are plain. Single quotes are plain characters. A CR or LF
// ends any word, the name included, and any quote, as in a response file:
// the runtime would keep it, but no file name holds one. An empty line
// gives an empty name.
std::vector<word> split_command_line(std::string_view line);

// The words of a response file: the rules of a command line's arguments.
// A quote left open ends at the end of its line.
std::vector<word> split_words(std::string_view text);

// ARG quoted for a command line, so that split_command_line, and the
// Microsoft C runtime, give it back as it is, and the start-up expands
// nothing in it: what a program that starts decrush writes for each of its
// arguments.
std::string quoted_argument(const std::string &arg);

} // namespace startup
