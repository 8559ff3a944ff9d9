// Files and their identity on Windows, on the wide (UTF-16) API. Names are
// UTF-8 inside the program and UTF-16 at every call.
#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/wide.hpp"
#include "platform/windows_path.hpp"

namespace platform {

namespace {

// A handle is kept as an integer in the file that every system shares.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
HANDLE handle(file f) { return reinterpret_cast<HANDLE>(f.native); }

file wrap(HANDLE h) { return {reinterpret_cast<std::intptr_t>(h)}; }

// NAME as the system is asked for it, or none when it names no file: one
// that holds a NUL, or that does not come back from UTF-16 as it went in
// (an invalid byte becomes U+FFFD, which may spell another file). An NT
// spelling "\??\X" is asked for as the "\\?\X" that it stands for, which the
// path rules of GetFullPathNameW and FindFirstFileExW would otherwise take
// for a folder "??" on the current drive.
std::optional<std::wstring> system_name(const std::string &name)
{
    std::wstring w = wide(name);
    if (name.find('\0') != std::string::npos || narrow(w) != name)
        return std::nullopt;
    if (w.starts_with(L"\\??\\"))
        w[1] = L'\\';
    return w;
}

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
    id.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    id.modified = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
        info.ftLastWriteTime.dwLowDateTime);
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

} // namespace

bool list_folder(const std::string &folder, std::vector<std::string> &names)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    const std::optional<std::wstring> w = system_name(pattern);
    if (!w)
        return false;
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileExW(w->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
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
    const std::optional<std::wstring> w = system_name(folder.empty() ? "." : folder);
    const std::wstring whole = w ? whole_path(*w) : std::wstring();
    // Without its whole form the folder is kept as typed, and a name in it
    // opened by the usual rules.
    return whole.empty() ? folder : verbatim_prefix(narrow(whole));
}

std::optional<file_id> identify(const std::string &name)
{
    const std::optional<std::wstring> w = system_name(name);
    if (!w)
        return std::nullopt;
    // Only what can be a file on a volume is opened to be looked up.
    const std::wstring whole = whole_path(*w);
    if (whole.empty() || !leads_to_a_volume(narrow(whole)))
        return std::nullopt;
    // No access asked, only attributes: this needs no right to read or
    // write the file. A folder opens too, and is then refused.
    const HANDLE h = CreateFileW(w->c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<file_id> known = identity(h);
    CloseHandle(h);
    return known;
}

bool open_input(const std::string &name, file &in, std::optional<file_id> &id)
{
    const std::optional<std::wstring> w = system_name(name);
    if (!w)
        return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const HANDLE h = CreateFileW(w->c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    in = wrap(h);
    id = identity(h);
    return true;
}

opened_output open_output(const std::string &name, output_look_up look_up)
{
    const std::optional<std::wstring> w = system_name(name);
    if (!w)
        return {};
    if (look_up == output_look_up::found_nothing) {
        const HANDLE h = CreateFileW(w->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return {output_status::created, wrap(h), {}};
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return {};
    }
    // OPEN_ALWAYS also makes a file removed since the look-up; the file
    // opened is examined either way.
    const HANDLE h = CreateFileW(w->c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    // Only a file on a disk is emptied; the console (CON.ASM) is written to.
    LARGE_INTEGER size{};
    if (GetFileType(h) == FILE_TYPE_DISK && !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return {};
    }
    return {output_status::existing, wrap(h), {identity(h), size.QuadPart > 0}};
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
    const HANDLE h = handle(out);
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

bool close(file f) { return CloseHandle(handle(f)) != 0; }

} // namespace platform
