// An argument quoted for a Windows command line, so that the Microsoft C
// runtime's rules give it back as it is and decrush's own start-up expands
// nothing in it.
#pragma once

#include <string>

inline std::string quoted_argument(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\r\n\"*?[") == std::string::npos && arg[0] != '@')
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}
