// An argument's output, in one place: its name and the bound on it, the
// path by which it is opened, and the open that the protections guard. The
// name and its bound are the same rule for the program and for the page
// that converts in a browser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "protection.hpp"
#include "startup/expansion.hpp"

namespace output {

// The longest output name that is formed, in characters.
inline constexpr std::size_t max_name = 255;

// The argument up to its first dot, anywhere in the path, then ".ASM".
std::string name_of(std::string_view arg);

// Whether NAME is at most max_name characters long, counted as characters
// (a code point, or a byte that is not UTF-8), not as bytes.
bool fits(std::string_view name);

// The path by which NAME, the output name formed from A's name, is opened:
// for a listed name whose first dot lies after its folder, through the
// same verbatim folder as its input, so that the output of a listed
// "NUL.GEN" is a file "NUL.ASM" beside it and not the device; else NAME.
std::string path_of(const startup::argument &a, const std::string &name);

// An argument's output after its open: the name that its messages show,
// and either the file, open for writing and empty, or the message that
// says why it was not opened.
struct opened {
    std::string name;
    platform::file file;
    // Empty when the file is open.
    std::string_view refusal;
};

// Opens the output of ARG for writing, empty, unless its name is too long
// or it is a file that G protects. It is looked up before it is opened, so
// that a protected file is not even opened for writing, and the file
// opened is checked again, since the name may have changed in between.
opened open(const startup::argument &arg, const protection::guard &g);

} // namespace output
