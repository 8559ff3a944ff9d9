#include "scratch.hpp"

#include <windows.h>

#include <random>
#include <string>

namespace support {

namespace fs = std::filesystem;

// The test's name is left out: a whole path has at most 260 characters
// here, and the tests give names of 255.
fs::path make_scratch()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("decrush-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            return p;
    }
    return {};
}

namespace {

// Removes the tree at FOLDER, a "\\?\" path, by the system's own calls:
// the standard library's rewrite a name that ends in a dot or a blank.
void remove_tree(const std::wstring &folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

void remove_scratch(const fs::path &scratch)
{
    // Its "\\?\" form, which keeps every name as it is.
    std::wstring whole = fs::path(scratch).make_preferred().wstring();
    if (!whole.starts_with(L"\\\\"))
        whole.insert(0, L"\\\\?\\");
    remove_tree(whole);
}

} // namespace support
