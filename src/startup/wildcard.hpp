// Wildcard patterns as Windows users know them, matched against names in
// UTF-8 character by character, with letter case ignored as the system
// ignores it.
#pragma once

#include <string_view>

namespace startup {

// Whether C is a wildcard character: "*", "?" or "[".
constexpr bool is_wildcard(char c) { return c == '*' || c == '?' || c == '['; }

// Whether NAME matches PATTERN: "*" any run of characters, "?" exactly one,
// "[set]" one of a set with ranges such as "a-z", negated by "!" first; a
// "]" first in a set is one of its members, and a "[" without its "]" is a
// plain character. A ".*" at the end may also stand for nothing, so "*.*"
// matches every name; a "." at the end stands for a name without a dot,
// so "*." matches the names that hold none. Letter case is ignored as the
// system ignores it (platform/letter_case.hpp), and a character lies in a range
// when it, or its other case, does.
bool matches(std::string_view pattern, std::string_view name);

} // namespace startup
