// Letter case on Windows: the system's own mapping, the one that its file
// systems ignore.
#include "platform/letter_case.hpp"

#include <windows.h>

namespace platform {

namespace {

char32_t mapped(char32_t c, DWORD how)
{
    // Surrogates and invalid bytes have no case; and neither has a
    // character beyond U+FFFF, since the file systems map letter case one
    // UTF-16 unit at a time and a surrogate has none. What is left is one
    // unit, mapped to one.
    if (c >= 0xD800 && (c <= 0xDFFF || c >= 0x10000))
        return c;
    const auto from = static_cast<wchar_t>(c);
    wchar_t to = 0;
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, how, &from, 1, &to, 1, nullptr, nullptr, 0) == 1)
        return to;
    return c;
}

} // namespace

char32_t to_upper(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

char32_t to_lower(char32_t c) { return mapped(c, LCMAP_LOWERCASE); }

char32_t case_folded(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

} // namespace platform
