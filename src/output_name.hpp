// The name of an argument's output, and the bound on its length: the same
// rule for the program and for the page that converts in a browser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace naming {

// The longest output name that is formed, in characters.
inline constexpr std::size_t max_output_name = 255;

// The argument up to its first dot, anywhere in the path, then ".ASM".
std::string output_name(std::string_view arg);

// Whether NAME is at most max_output_name characters long, counted as
// characters (a code point, or a byte that is not UTF-8), not as bytes.
bool fits(std::string_view name);

} // namespace naming
