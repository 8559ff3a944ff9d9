// Names as the Windows API takes them: UTF-8 inside the program, UTF-16 at
// every call. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "text/utf.hpp"

namespace platform {

// UTF-8, and the three-byte form of a lone surrogate, as UTF-16.
inline std::wstring wide(std::string_view name)
{
    const std::u16string w = text::to_utf16(name);
    return {w.begin(), w.end()};
}

inline std::string narrow(std::wstring_view w)
{
    return text::to_utf8(std::u16string(w.begin(), w.end()));
}

} // namespace platform
