// What the start-up of the program's own platform did before the program
// ran, done by the program itself where the system leaves it undone (on
// Windows): the command line split into words, response files read and
// wildcard patterns replaced by the names that match them. Names follow
// Windows syntax here: "\" and "/" both end a folder, "X:" names a drive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace startup {

struct word {
    std::string text;
    // Whether the word held a quote, which keeps it from being expanded.
    bool quoted = false;
};

// Splits a command line as the Microsoft C runtime does. Words end at
// blanks and tabs outside double quotes; a double quote groups, and
// doubled within a quoted run it stands for itself; 2n backslashes before
// a quote give n and the quote groups, 2n+1 give n and a literal quote;
// other backslashes are plain. The first word, the program's name, takes
// quotes but no backslash rules. Single quotes are plain characters.
std::vector<word> split_command_line(std::string_view line);

// The words of a response file: the same rules as for the arguments of a
// command line, with line ends as separators too.
std::vector<word> split_words(std::string_view text);

// Whether an unquoted word is a wildcard pattern.
bool is_pattern(std::string_view text);

// Whether NAME matches PATTERN, character by character (UTF-8), ignoring
// letter case: "*" any run of characters, "?" one, "[set]" one of a set
// with ranges such as "a-z", negated by "!" first; a "]" first in a set is
// one of its members, and a "[" without its "]" is a plain character.
bool matches(std::string_view pattern, std::string_view name);

// Expands the arguments that follow the program's name. An unquoted word
// that begins with "@" is replaced by the words of the file that it names,
// themselves expanded in turn up to a bound on the nesting; an unquoted
// pattern is replaced by the names in its folder that match its last
// component, in ascending byte order, "." and ".." never among them, the
// folder kept as typed. A word whose file cannot be read, or a pattern that
// matches nothing, stays as typed.
std::vector<std::string> expand(const std::vector<word> &words);

// UTF-16 to UTF-8 and back. An unpaired surrogate, which file names on
// Windows may hold, is carried through as its three-byte form, so that
// every name read from the system can be opened again.
std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

} // namespace startup
