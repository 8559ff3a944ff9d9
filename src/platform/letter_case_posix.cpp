// Letter case on POSIX: the C library's Unicode mapping in a UTF-8 locale.
#include "platform/letter_case.hpp"

#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// The C library's Unicode letter case, whatever locale the program was
// started in; null where no UTF-8 locale exists.
locale_t utf8_locale()
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8;
}

char32_t mapped(char32_t c, bool upper)
{
    // Surrogates and invalid bytes have no case.
    if (c >= 0xD800 && (c <= 0xDFFF || c >= 0x110000))
        return c;
    const locale_t utf8 = utf8_locale();
    const auto w = static_cast<wint_t>(c);
    if (utf8 == locale_t{})
        return static_cast<char32_t>(upper ? std::towupper(w) : std::towlower(w));
    return static_cast<char32_t>(upper ? ::towupper_l(w, utf8) : ::towlower_l(w, utf8));
}

} // namespace

char32_t to_upper(char32_t c) { return mapped(c, true); }

char32_t to_lower(char32_t c) { return mapped(c, false); }

char32_t case_folded(char32_t c) { return mapped(c, false); }

} // namespace platform
