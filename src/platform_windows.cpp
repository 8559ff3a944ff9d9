// Windows implementation of the platform unit, on the wide (UTF-16) API.
// Names are UTF-8 inside the program and UTF-16 at every call.
#include "platform.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "utf.hpp"
#include "windows_path.hpp"

namespace platform {

namespace {

HANDLE handle(file f) { return reinterpret_cast<HANDLE>(f.native); }

file wrap(HANDLE h) { return {reinterpret_cast<std::intptr_t>(h)}; }

std::wstring wide(std::string_view name)
{
    const std::u16string w = utf::to_utf16(name);
    return {w.begin(), w.end()};
}

bool holds_nul(const std::string &name) { return name.find('\0') != std::string::npos; }

std::string narrow(std::wstring_view w) { return utf::to_utf8(std::u16string(w.begin(), w.end())); }

// Every open shares reading, writing and deleting, so that the same file
// opened again (as an output, or to learn its identity) is not refused as
// a sharing violation before it can be told to be the input.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The identity of an open file, or none: a device, a pipe or a folder has
// none.
std::optional<file_id> identity(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    file_id id;
    // The 128-bit index where the file system gives it (ReFS needs it);
    // else the 64-bit one. A volume answers the same way for all its files.
    FILE_ID_INFO full{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
        id.volume = full.VolumeSerialNumber;
        std::uint64_t half[2] = {};
        static_assert(sizeof half == sizeof full.FileId.Identifier);
        std::memcpy(half, full.FileId.Identifier, sizeof half);
        id.index = half[0];
        id.index_high = half[1];
        return id;
    }
    id.volume = info.dwVolumeSerialNumber;
    id.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return id;
}

// NAME made whole by the system's own rules, as the system would open it;
// empty when it cannot be.
std::wstring whole_path(const std::wstring &name)
{
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring whole(size, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), size, whole.data(), nullptr);
    if (got == 0 || got >= size)
        return {};
    whole.resize(got);
    return whole;
}

// C as UTF-16 units: one, or a surrogate pair.
std::wstring units_of(char32_t c)
{
    if (c < 0x10000)
        return std::wstring(1, static_cast<wchar_t>(c));
    return {static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)),
            static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

char32_t mapped(char32_t c, DWORD how)
{
    // Surrogates and invalid bytes have no case.
    if (c >= 0xD800 && (c <= 0xDFFF || c >= 0x110000))
        return c;
    const std::wstring from = units_of(c);
    wchar_t to[4] = {};
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, how, from.data(),
                                  static_cast<int>(from.size()), to, 4, nullptr, nullptr, 0);
    if (got == 1)
        return to[0];
    if (got == 2 && to[0] >= 0xD800 && to[0] <= 0xDBFF && to[1] >= 0xDC00 && to[1] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(to[0]) - 0xD800) << 10) + (to[1] - 0xDC00);
    return c;
}

bool write_handle(HANDLE h, std::span<const unsigned char> data)
{
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max() / 2));
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data = data.subspan(written);
    }
    return true;
}

} // namespace

std::optional<std::string> command_line()
{
    const wchar_t *line = GetCommandLineW();
    return narrow(line == nullptr ? L"" : line);
}

bool list_folder(const std::string &folder, std::vector<std::string> &names)
{
    if (holds_nul(folder))
        return false;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileExW(wide(pattern).c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        names.push_back(narrow(found.cFileName));
    } while (FindNextFileW(h, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return complete;
}

std::string verbatim_folder(const std::string &folder)
{
    const std::wstring whole = whole_path(wide(folder.empty() ? "." : folder));
    // Without its whole form the folder is kept as typed, and a name in it
    // opened by the usual rules.
    return whole.empty() ? folder : winpath::verbatim_folder(narrow(whole));
}

// Windows raises no signal for a broken pipe or a file size limit.
void ignore_write_signals() {}

char32_t to_upper(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

char32_t to_lower(char32_t c) { return mapped(c, LCMAP_LOWERCASE); }

char32_t caseless(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

bool identify(const std::string &name, file_id &id)
{
    if (holds_nul(name))
        return false;
    const std::wstring w = wide(name);
    // Only what can be a file on a volume is opened to be looked up.
    const std::wstring whole = whole_path(w);
    if (whole.empty() || !winpath::leads_to_a_volume(narrow(whole)))
        return false;
    // No access asked, only attributes: this needs no right to read or
    // write the file. A folder opens too, and is then refused.
    const HANDLE h = CreateFileW(w.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::optional<file_id> known = identity(h);
    CloseHandle(h);
    if (known)
        id = *known;
    return known.has_value();
}

bool open_input(const std::string &name, file &in, std::optional<file_id> &id)
{
    if (holds_nul(name))
        return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    in = wrap(h);
    id = identity(h);
    return true;
}

output_status open_output(const std::string &name, bool exists, file &out, existing_output &found)
{
    if (holds_nul(name))
        return output_status::failed;
    const std::wstring w = wide(name);
    if (!exists) {
        const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            out = wrap(h);
            return output_status::created;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return output_status::failed;
    }
    // OPEN_ALWAYS also makes a file removed since the look-up; the file
    // opened is examined either way.
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return output_status::failed;
    // Only a file on a disk is emptied; the console (CON.ASM) is written to.
    LARGE_INTEGER size{};
    if (GetFileType(h) == FILE_TYPE_DISK && !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return output_status::failed;
    }
    out = wrap(h);
    found = {identity(h), size.QuadPart > 0};
    return output_status::existing;
}

bool empty_output(file out)
{
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle(out), FileEndOfFileInfo, &end, sizeof end) != 0;
}

std::ptrdiff_t read_some(file in, std::span<unsigned char> buf)
{
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(buf.size(), std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    if (ReadFile(handle(in), buf.data(), want, &got, nullptr))
        return static_cast<std::ptrdiff_t>(got);
    // The writer of a pipe has gone: the end of its data.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool write_all(file out, std::span<const unsigned char> data)
{
    return write_handle(handle(out), data);
}

bool close(file f) { return CloseHandle(handle(f)) != 0; }

void write_stdout(std::string_view text)
{
    // A text stream: every line ends in CR LF, as on DOS. What it shows is
    // valid UTF-8, whatever a name held.
    std::string lines;
    lines.reserve(text.size() + 8);
    for (const char c : utf::shown(text)) {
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
        const std::u16string w = utf::to_utf16(lines);
        for (std::size_t at = 0; at < w.size();) {
            DWORD written = 0;
            // Each call ends on a whole character.
            const auto chunk =
                static_cast<DWORD>(utf::whole_characters(std::u16string_view(w).substr(at), 8192));
            if (!WriteConsoleW(h, w.data() + at, chunk, &written, nullptr) || written == 0)
                return;
            at += written;
        }
        return;
    }
    (void)write_handle(h, {reinterpret_cast<const unsigned char *>(lines.data()), lines.size()});
}

} // namespace platform
