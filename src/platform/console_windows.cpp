// Standard output on Windows: a console takes characters, anything else
// UTF-8.
#include "platform/console.hpp"

#include <windows.h>

#include "platform/files.hpp"
#include "text/utf.hpp"

namespace platform {

void write_stdout(std::string_view text)
{
    // A text stream: every line ends in CR LF, as on DOS. What it shows is
    // valid UTF-8, whatever a name held.
    std::string lines;
    lines.reserve(text.size() + 8);
    for (const char c : text::readable(text)) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return;
    // A console takes characters, whatever its code page; anything else
    // (a file, a pipe) takes UTF-8. A failure has nowhere to be reported.
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::u16string w = text::to_utf16(lines);
        for (std::size_t at = 0; at < w.size();) {
            DWORD written = 0;
            // Each call ends on a whole character.
            const auto chunk =
                static_cast<DWORD>(text::whole_characters(std::u16string_view(w).substr(at), 8192));
            if (!WriteConsoleW(h, w.data() + at, chunk, &written, nullptr) || written == 0)
                return;
            at += written;
        }
        return;
    }
    (void)write_all(file{reinterpret_cast<std::intptr_t>(h)},
                    {reinterpret_cast<const unsigned char *>(lines.data()), lines.size()});
}

} // namespace platform
