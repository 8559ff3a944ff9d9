/*
 * Runs programs with exact command lines and collects their output and exit codes, asks a probe
 * program how the C runtime splits lines, and serves named pipes from threads. run() quotes its
 * arguments into one string, run_command_line() puts the program's name in front, and
 * run_exact_line() starts the process and reads back its two output files. Probes write to pipes
 * instead and are started in small batches. Each serve_pipe() must be followed by a pipe_served()
 * with the same name, which joins the thread kept in a shared map.
 */
#include "support.hpp"

#include "platform/wide.hpp"
#include "startup/command_line.hpp"
#include "text/utf.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace support {

using platform::wide;

namespace {

std::string read_all(const fs::path &p)
{
    // Sharing for writing lets the file be read while another process still has it open for
    // output. A file that cannot be opened reads as empty.
    const HANDLE h =
        CreateFileW(p.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes;
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

HANDLE inheritable_file(const fs::path &p)
{
    // A child can use a handle as its standard output only if the handle is inheritable, which the
    // TRUE here makes it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

fs::path exact(const fs::path &whole)
{
    std::wstring w = fs::path(whole).make_preferred().wstring();
    if (!w.starts_with(L"\\\\"))
        w.insert(0, L"\\\\?\\");
    return w;
}

fs::path native(const std::string &name) { return fs::path(wide(name)); }

std::string read_bytes(const fs::path &file) { return read_all(file); }

bool write_bytes(const fs::path &file, std::string_view bytes)
{
    const HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // The length is cut to 32 bits for the call, so comparing with the full size makes a larger
    // input report failure.
    const bool ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // The close comes first in the condition, so that it happens even when the write failed.
    return CloseHandle(h) && ok;
}

// The program's whole path is kept from the first call, so every call in one process must name the
// same program. Its path goes to CreateProcessW apart from the line, which leaves the line's first
// word free to be anything.
outcome run_exact_line(const fs::path &program, const std::string &line, const fs::path &dir,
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
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring exact = wide(line);
    PROCESS_INFORMATION process{};
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(whole.wstring().c_str(), exact.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, dir.wstring().c_str(), &start, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        DWORD code = 0;
        WaitForSingleObject(process.hProcess, INFINITE);
        // Codes above the range of int come out negative: 0xC0000005 becomes -1073741819. If the
        // process did not start, status keeps its initial value.
        if (GetExitCodeProcess(process.hProcess, &code))
            o.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    o.out = read_all(out_path);
    o.err = read_all(err_path);
    return o;
}

outcome run_command_line(const fs::path &program, const std::string &arguments, const fs::path &dir,
                         const fs::path &scratch)
{
    // Kept from the first call, like the path in run_exact_line(). The name is always quoted, so a
    // folder with spaces stays one word: C:\a b\p.exe with arguments x y gives "C:\a b\p.exe" x y.
    static const std::u8string name = fs::absolute(program).u8string();
    std::string line = "\"";
    line.append(name.begin(), name.end()).append("\" ").append(arguments);
    return run_exact_line(program, line, dir, scratch);
}

// The options have no effect here, as the unnamed parameter shows.
outcome run(const fs::path &program, const std::vector<std::string> &args, const fs::path &dir,
            const fs::path &scratch, const run_options &)
{
    std::string line;
    for (const std::string &a : args) {
        if (!line.empty())
            line += ' ';
        line.append(startup::quoted_argument(a));
    }
    return run_command_line(program, line, dir, scratch);
}

namespace {

// A started probe: its process, and the pipe that its output comes through.
struct probe_run {
    // finish_probe() closes both handles. A null process means that the start failed.
    HANDLE process = nullptr;
    HANDLE output = nullptr;
};

probe_run start_probe(const std::wstring &program, const std::u16string &line)
{
    probe_run run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writer = nullptr;
    if (!CreatePipe(&run.output, &writer, &inherit, 1 << 16))
        return {};
    // The pipe was made with both ends inheritable, but the child needs only the writing one.
    SetHandleInformation(run.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writer;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring copy(line.begin(), line.end());
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), copy.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &start, &process)) {
        CloseHandle(process.hThread);
        run.process = process.hProcess;
    }
    // The parent's writing end must go before the output is read, or the reads would never see the
    // end. Closing it here also keeps the next probe from inheriting it.
    CloseHandle(writer);
    return run;
}

// The words that a started probe printed; empty, with FAILED set, when it
// did not run to its end.
std::vector<std::u16string> finish_probe(probe_run run, bool &failed)
{
    // Starts as a failure, so that a probe without a process is reported as failed.
    DWORD code = 1;
    if (run.process != nullptr) {
        // The wait comes before the reading, so a probe that printed more than its pipe holds
        // would block, and this wait with it.
        WaitForSingleObject(run.process, INFINITE);
        GetExitCodeProcess(run.process, &code);
        CloseHandle(run.process);
    }
    std::u16string out;
    char16_t buffer[4096];
    DWORD got = 0;
    while (run.output != nullptr && ReadFile(run.output, buffer, sizeof buffer, &got, nullptr) &&
           got > 0)
        out.append(buffer, got / sizeof(char16_t));
    if (run.output != nullptr)
        CloseHandle(run.output);
    failed = code != 0;
    std::vector<std::u16string> words;
    // Each word ends at a zero unit: a, 0, 0, b, 0 gives "a", an empty word and "b". A last word
    // without its zero is taken too.
    for (std::size_t at = 0; !failed && at < out.size();) {
        const std::size_t end = out.find(u'\0', at);
        words.push_back(out.substr(at, end - at));
        at = end == std::u16string::npos ? out.size() : end + 1;
    }
    return words;
}

} // namespace

std::vector<std::vector<std::u16string>> c_runtime_words(const fs::path &probe,
                                                         const std::vector<std::u16string> &lines)
{
    const std::wstring program = fs::absolute(probe).wstring();
    std::vector<std::vector<std::u16string>> words;
    // A few at a time, so that process starts overlap; each output is far
    // smaller than its pipe, so no child waits for its reader.
    constexpr std::size_t batch = 8;
    // Twenty lines run as batches of 8, 8 and 4.
    for (std::size_t first = 0; first < lines.size(); first += batch) {
        const std::size_t n = std::min(batch, lines.size() - first);
        std::vector<probe_run> runs;
        for (std::size_t i = 0; i < n; ++i)
            runs.push_back(start_probe(program, lines[first + i]));
        // Runs are finished in the order in which they were started, so that each result has the
        // same index as its line.
        for (std::size_t i = 0; i < n; ++i) {
            bool failed = false;
            std::vector<std::u16string> split = finish_probe(runs[i], failed);
            // Wine now and then fails to start a process among many; that
            // says nothing of the splitting, so such a run is tried again.
            for (int attempt = 0; failed && attempt < 3; ++attempt)
                split = finish_probe(start_probe(program, lines[first + i]), failed);
            // A placeholder after four failed runs keeps the later results in step with their
            // lines.
            if (failed)
                split = {u"(failed)"};
            words.push_back(split);
        }
    }
    return words;
}

namespace {

// The thread that serves each named pipe.
std::map<std::string, std::thread> &pipe_servers()
{
    // Destroying or overwriting a thread that has not been joined ends the process, so a name must
    // go through pipe_served() before it is used again or the program exits.
    static std::map<std::string, std::thread> servers;
    return servers;
}

std::wstring pipe_path(const std::string &name) { return L"\\\\.\\pipe\\" + wide(name); }

} // namespace

void serve_pipe(const std::string &name, const std::string &bytes)
{
    // The pipe is created before the thread starts, so a client can open it as soon as
    // serve_pipe() returns.
    const HANDLE h = CreateNamedPipeW(pipe_path(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    // The bytes are captured by copy, because the caller's string may be gone while the thread
    // still waits for a client.
    pipe_servers()[name] = std::thread([h, bytes] {
        if (h == INVALID_HANDLE_VALUE)
            return;
        // A client may open the pipe before this call; it then fails with ERROR_PIPE_CONNECTED,
        // which counts as connected.
        if (ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            DWORD written = 0;
            (void)WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            // Waits until the client has read everything, since disconnecting discards unread
            // bytes.
            FlushFileBuffers(h);
        }
        DisconnectNamedPipe(h);
        CloseHandle(h);
    });
}

bool pipe_served(const std::string &name)
{
    // The pipe's one instance takes a client of our own only when no other
    // has taken it (it is busy while taken, and gone once served); whatever
    // the server thread has got to, this lets it end.
    const HANDLE h =
        CreateFileW(pipe_path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool taken = h == INVALID_HANDLE_VALUE;
    if (!taken)
        CloseHandle(h);
    // Our own client is closed before the join, because the server's flush could otherwise wait
    // for it to read. A name that was not served makes at() throw.
    pipe_servers().at(name).join();
    pipe_servers().erase(name);
    return taken;
}

std::string unix_name(const fs::path &whole)
{
    // Wine's own export, which Windows lacks.
    using to_unix = char *(__stdcall *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto convert = kernel == nullptr
                             ? nullptr
                             : reinterpret_cast<to_unix>(reinterpret_cast<void *>(
                                   GetProcAddress(kernel, "wine_get_unix_file_name")));
    // An empty result stands both for a system without this export and for a path that could not
    // be converted.
    if (convert == nullptr)
        return {};
    char *name = convert(fs::path(whole).make_preferred().wstring().c_str());
    if (name == nullptr)
        return {};
    // Copied before the buffer, which belongs to the process heap, is freed.
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

} // namespace support
