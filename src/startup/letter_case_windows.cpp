// Letter case on Windows: the system's own mapping, the one that its file
// systems ignore.
#include "startup/letter_case.hpp"

#include <windows.h>

#include "text/utf.hpp"

namespace startup {

namespace {

char32_t mapped(char32_t c, DWORD how)
{
    // Surrogates and invalid bytes have no case; and neither has a
    // character beyond U+FFFF, since the file systems map letter case one
    // UTF-16 unit at a time and a surrogate has none.
    if (c >= 0xD800 && (c <= 0xDFFF || c >= 0x10000))
        return c;
    std::u16string from;
    utf::append_utf16(from, c);
    wchar_t to[4] = {};
    const int got =
        LCMapStringEx(LOCALE_NAME_INVARIANT, how, reinterpret_cast<const wchar_t *>(from.data()),
                      static_cast<int>(from.size()), to, 4, nullptr, nullptr, 0);
    if (got == 1)
        return to[0];
    if (got == 2 && utf::is_high_surrogate(to[0]) && utf::is_low_surrogate(to[1]))
        return utf::from_surrogates(to[0], to[1]);
    return c;
}

} // namespace

char32_t to_upper(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

char32_t to_lower(char32_t c) { return mapped(c, LCMAP_LOWERCASE); }

char32_t case_folded(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

} // namespace startup
