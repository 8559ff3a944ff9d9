// What the tests need of the system that they run on: starting the
// program, and the few files and rights that only one system has. Each
// system has a unit of its own, and what only one system has is declared
// for it alone, beside the tests that only run there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

namespace fs = std::filesystem;

#if defined(_WIN32)
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

enum class stdout_kind {
    file,
    // A pipe whose reader has gone.
    closed_pipe,
    // A pipe, non-blocking, whose reader starts late.
    slow_nonblocking_pipe,
};

struct run_options {
    // As root, run as an unprivileged user, since root may open any file;
    // the caller checks why_not_unprivileged first. POSIX only.
    bool as_user = false;
    // POSIX only, but for file.
    stdout_kind stdout_to = stdout_kind::file;
    // The file size limit in bytes (ulimit -f), or 0 for none. POSIX only.
    std::uint64_t file_size_limit = 0;
    // NAME=VALUE settings added to the program's environment. POSIX only.
    std::vector<std::string> environment = {};
};

struct outcome {
    int status = -1;
    std::string out;
    std::string err;
    // For a slow_nonblocking_pipe: whether it was full before its reader
    // began.
    bool pipe_was_full = false;
};

// A name given in UTF-8 as a path; on Windows a lone surrogate may stand in
// it in its three-byte form.
fs::path native(const std::string &name);

// P's name in UTF-8, the form in which the program takes names on every
// system.
inline std::string utf8(const fs::path &p)
{
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}

// The whole path WHOLE in a form that the system opens without rewriting
// it: on Windows its "\\?\" form, which keeps a trailing dot or blank of
// a name; elsewhere WHOLE itself.
fs::path exact(const fs::path &whole);

// The bytes of a file, empty when it cannot be read; and a file made to
// hold BYTES, false when it cannot be. Any name that native gives, which
// the standard streams cannot open on Windows when it holds a lone
// surrogate.
std::string read_bytes(const fs::path &file);
bool write_bytes(const fs::path &file, std::string_view bytes);

// Runs PROGRAM in DIR with exactly the arguments ARGS (on Windows quoted,
// so that the program's own expansion leaves them as they are). Standard
// output and error go to files in SCRATCH.
outcome run(const fs::path &program, const std::vector<std::string> &args, const fs::path &dir,
            const fs::path &scratch, const run_options &opts = {});

#if defined(_WIN32)

// Runs PROGRAM in DIR with exactly the command line LINE, the program's
// name included.
outcome run_exact_line(const fs::path &program, const std::string &line, const fs::path &dir,
                       const fs::path &scratch);

// Runs PROGRAM in DIR with a command line of its quoted name, a blank and
// ARGUMENTS, as typed.
outcome run_command_line(const fs::path &program, const std::string &arguments, const fs::path &dir,
                         const fs::path &scratch);

// The words that the program PROBE prints for each of LINES, started with
// that exact command line: the words that the Universal C Runtime makes of
// it (ucrt_words.cpp). A run that fails gives the one word "(failed)".
std::vector<std::vector<std::u16string>> c_runtime_words(const fs::path &probe,
                                                         const std::vector<std::u16string> &lines);

// Serves BYTES, in the background, to the first client of a named pipe
// \\.\pipe\NAME that takes one client at a time; pipe_served stops the
// server and tells whether a client other than itself took the pipe.
void serve_pipe(const std::string &name, const std::string &bytes);
bool pipe_served(const std::string &name);

// Under Wine, the Unix path of the whole path WHOLE; elsewhere empty.
std::string unix_name(const fs::path &whole);

#else

// Why runs of PROGRAM with as_user cannot run without root's rights here,
// or "" when they can. As root they need setpriv and user 65534, and that
// user must reach what it runs: the program, which this copies into
// SCRATCH for it (the build may be in a folder closed to others, as root's
// home is), and in a cross build the emulator and its library folder.
std::string why_not_unprivileged(const fs::path &program, const fs::path &scratch);

// Lets the unprivileged user read and search PATH, and create files in it
// when WRITABLE.
void open_to_unprivileged(const fs::path &path, bool writable);

// Starts watching FILE for writes; the watch, or -1.
int watch_writes(const fs::path &file);

// Whether FILE was opened for writing, or written, since the watch began.
// Ends the watch.
bool was_written(int watch);

// Makes a socket that listens at PATH.
bool make_socket(const fs::path &path);

// Makes a device node for the character device MAJOR, MINOR; false, with
// ERROR set, when it cannot be made (only root may).
bool make_character_device(const fs::path &path, unsigned major, unsigned minor, int &error);

// Makes a FIFO.
bool make_fifo(const fs::path &path);

// Opens FIFO for reading, which waits for a writer, reads one byte and
// closes it again: the byte, or empty.
std::string read_one_byte(const fs::path &fifo);

// Mounts an overlay of LOWER at MERGED, in a mount namespace that this
// process takes for its own; empty when mounted, else why it cannot be.
std::string mount_overlay(const fs::path &lower, const fs::path &upper, const fs::path &work,
                          const fs::path &merged);
// Mounts at VIEW a FUSE view of FOLDER (bindfs), in a mount namespace
// that this process takes for its own; empty when mounted, else why it
// cannot be.
std::string mount_view(const fs::path &folder, const fs::path &view);

// Mounts a new tmpfs at AT, in a mount namespace that this process takes
// for its own; empty when mounted, else why it cannot be.
std::string mount_tmpfs(const fs::path &at);

// Unmounts what one of the above mounted at MERGED.
void unmount(const fs::path &merged);

// Lets a read_one_byte that still waits for a writer go on.
void release_fifo(const fs::path &fifo);

// Opens FIFO for writing, which waits for a reader, then calls OPENED,
// writes BYTES and closes it.
void write_fifo(const fs::path &fifo, std::string_view bytes, const std::function<void()> &opened);

// Lets WRITER, a thread in write_fifo that may still wait for a reader,
// go on, and joins it.
void release_fifo_writer(const fs::path &fifo, std::thread &writer);

#endif

} // namespace support
