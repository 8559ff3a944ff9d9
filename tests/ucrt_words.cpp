// Prints the words that the Universal C Runtime makes of this program's
// command line: each as UTF-16 units, followed by a 0 unit. The runtime is
// loaded at run time, so that its own splitting, not this program's
// start-up, is what is shown. Windows only.
#include <windows.h>

namespace {

using configure_argv = int(__cdecl *)(int);
using argc_of = int *(__cdecl *)();
using argv_of = wchar_t ***(__cdecl *)();

template <typename F> F find(HMODULE m, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, name)));
}

} // namespace

int main()
{
    const HMODULE ucrt = LoadLibraryW(L"ucrtbase.dll");
    if (ucrt == nullptr)
        return 2;
    const auto configure = find<configure_argv>(ucrt, "_configure_wide_argv");
    const auto count = find<argc_of>(ucrt, "__p___argc");
    const auto words = find<argv_of>(ucrt, "__p___wargv");
    if (configure == nullptr || count == nullptr || words == nullptr)
        return 3;
    // The arguments as typed, with no wildcards expanded.
    constexpr int unexpanded_arguments = 1;
    if (configure(unexpanded_arguments) != 0)
        return 4;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 0; i < *count(); ++i) {
        const wchar_t *w = (*words())[i];
        DWORD written = 0;
        if (!WriteFile(out, w, static_cast<DWORD>((lstrlenW(w) + 1) * sizeof(wchar_t)), &written,
                       nullptr))
            return 5;
    }
    return 0;
}
