// Letter case as the system has it, for wildcard matching: one
// implementation for POSIX and one for Windows.
#pragma once

namespace platform {

// Letter case as the system maps it: on Windows its own mapping, the one
// that its file systems ignore, which leaves characters beyond U+FFFF as
// they are; on POSIX the C library's Unicode mapping in
// a UTF-8 locale. A character without another case is returned as it is.
char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);

// The form in which the system compares characters with letter case
// ignored: on Windows the capital (as its file systems do), on POSIX the
// small letter (as wcscasecmp does). Two characters are the same letter
// when their forms are equal.
char32_t case_folded(char32_t c);

} // namespace platform
