#include "support.hpp"

#include "quoting.hpp"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace support {

namespace {

std::string read_all(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::wstring wide(const std::string &utf8) { return native(utf8).wstring(); }

HANDLE inheritable_file(const fs::path &p)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

fs::path make_scratch()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = fs::temp_directory_path() / ("decrush-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            return p;
    }
    return {};
}

fs::path native(const std::string &name)
{
    return fs::path(std::u8string(name.begin(), name.end()));
}

outcome run_command_line(const fs::path &program, const std::string &arguments, const fs::path &dir,
                         const fs::path &scratch)
{
    // The path as the build gave it, made whole while the current folder is
    // still the one that it was given for.
    static const fs::path whole = fs::absolute(program);
    const fs::path out_path = scratch / "stdout";
    const fs::path err_path = scratch / "stderr";
    outcome o;
    const HANDLE out = inheritable_file(out_path);
    const HANDLE err = inheritable_file(err_path);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    std::wstring line = L"\"" + whole.wstring() + L"\" " + wide(arguments);
    PROCESS_INFORMATION process{};
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(whole.wstring().c_str(), line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, dir.wstring().c_str(), &start, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        DWORD code = 0;
        WaitForSingleObject(process.hProcess, INFINITE);
        if (GetExitCodeProcess(process.hProcess, &code))
            o.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    o.out = read_all(out_path);
    o.err = read_all(err_path);
    return o;
}

outcome run(const fs::path &program, const std::vector<std::string> &args, const fs::path &dir,
            const fs::path &scratch, const run_options &)
{
    std::string line;
    for (const std::string &a : args) {
        if (!line.empty())
            line += ' ';
        line.append(quoted_argument(a));
    }
    return run_command_line(program, line, dir, scratch);
}

bool can_run_unprivileged() { std::abort(); }
void open_to_unprivileged(const fs::path &, bool) {}
int watch_writes(const fs::path &) { std::abort(); }
bool was_written(int) { std::abort(); }
bool make_fifo(const fs::path &) { std::abort(); }
std::string read_one_byte(const fs::path &) { std::abort(); }
void release_fifo(const fs::path &) { std::abort(); }

} // namespace support
