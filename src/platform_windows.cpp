// Windows implementation of the platform unit, on the wide (UTF-16) API.
// Names are UTF-8 inside the program and UTF-16 at every call. Windows
// hands a program one command line and expands nothing, so the program
// does for itself what the start-up of a DOS program did (startup.hpp).
#include "platform.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "startup.hpp"

namespace platform {

namespace {

HANDLE handle(file f) { return reinterpret_cast<HANDLE>(f.native); }

file wrap(HANDLE h) { return {reinterpret_cast<std::intptr_t>(h)}; }

std::wstring wide(const char *name)
{
    const std::u16string w = startup::to_utf16(name);
    return {w.begin(), w.end()};
}

// Every open shares reading, writing and deleting, so that the same file
// opened again (as an output, or to learn its identity) is not refused as
// a sharing violation before it can be told to be the input.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool identity(HANDLE h, file_id &id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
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

std::vector<std::string> arguments(int, char **)
{
    const wchar_t *line = GetCommandLineW();
    const std::wstring_view view(line == nullptr ? L"" : line);
    const std::u16string units(view.begin(), view.end());
    const std::vector<startup::word> words = startup::split_command_line(startup::to_utf8(units));
    if (words.empty())
        return {};
    std::vector<std::string> list{words.front().text};
    const std::vector<std::string> rest =
        startup::expand(std::vector<startup::word>(words.begin() + 1, words.end()));
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

bool list_folder(const char *folder, std::vector<std::string> &names)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileExW(wide(pattern.c_str()).c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::wstring_view name(found.cFileName);
        names.push_back(startup::to_utf8(std::u16string(name.begin(), name.end())));
    } while (FindNextFileW(h, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return complete;
}

// Windows raises no signal for a broken pipe or a file size limit.
void ignore_write_signals() {}

bool identify(const char *name, file_id &id)
{
    // No access asked, only attributes: this needs no right to read or
    // write the file, and opens a folder too.
    const HANDLE h = CreateFileW(wide(name).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool known = identity(h, id);
    CloseHandle(h);
    return known;
}

bool identify(file f, file_id &id) { return identity(handle(f), id); }

bool open_input(const char *name, file &in)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    in = wrap(h);
    return true;
}

output_status open_output(const char *name, file &out)
{
    const std::wstring w = wide(name);
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        out = wrap(h);
        return output_status::created;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return output_status::failed;
    h = CreateFileW(w.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return output_status::failed;
    out = wrap(h);
    return output_status::existing;
}

bool empty_output(file out)
{
    const HANDLE h = handle(out);
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK)
        return true;
    if (!GetFileSizeEx(h, &size))
        return false;
    if (size.QuadPart == 0)
        return true;
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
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
    // A text stream: every line ends in CR LF, as on DOS.
    std::string lines;
    lines.reserve(text.size() + 8);
    for (const char c : text) {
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
        const std::u16string units = startup::to_utf16(lines);
        const std::wstring w(units.begin(), units.end());
        for (std::size_t at = 0; at < w.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(w.size() - at, 8192));
            if (!WriteConsoleW(h, w.data() + at, chunk, &written, nullptr) || written == 0)
                return;
            at += written;
        }
        return;
    }
    (void)write_handle(h, {reinterpret_cast<const unsigned char *>(lines.data()), lines.size()});
}

} // namespace platform
