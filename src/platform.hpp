// Every call into the operating system lives behind these few functions, so
// that a port to another system replaces one file and nothing else.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open file: on POSIX a file descriptor, on Windows a handle.
struct file {
    std::intptr_t native = -1;
};

// What makes a file itself, whatever name, link or letter case leads to it:
// on POSIX the device and the inode.
struct file_id {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const file_id &) const = default;
};

// The program's arguments, element 0 its own name. On POSIX ARGV, which the
// shell has expanded; on Windows the program's own command line, split and
// expanded as the start-up of DOS programs did (startup.hpp).
std::vector<std::string> arguments(int argc, char **argv);

// The names in FOLDER; false when it cannot be listed.
bool list_folder(const char *folder, std::vector<std::string> &names);

// Lets a write to a pipe without a reader, or past the file size limit,
// fail with an error instead of ending the process, so that the failure is
// reported and the later arguments are still tried.
void ignore_write_signals();

// The identity of the file that NAME leads to, following links, without
// opening it for reading or writing; false when NAME leads to no file, or
// to one without an identity of its own (a device on Windows).
bool identify(const char *name, file_id &id);

// The identity of an open file; false when it has none.
bool identify(file f, file_id &id);

// Opens an existing file for reading raw bytes. A directory does not count:
// it opens on POSIX but holds no bytes to convert.
bool open_input(const char *name, file &in);

enum class output_status { created, existing, failed };

// Opens NAME for writing without emptying it: a new file when no file of
// that name exists, otherwise the existing one as it is.
output_status open_output(const char *name, file &out);

// Empties an output that is a regular file holding bytes. A device or FIFO
// is written as it is, and an empty file is left alone (on ext4 a truncate
// makes the later close wait for the data to reach the disk).
bool empty_output(file out);

// Reads up to buf.size() bytes: the count read, 0 at the end of the data,
// or -1 when the read failed.
std::ptrdiff_t read_some(file in, std::span<unsigned char> buf);

// Writes all of DATA; false on any failed or short write.
bool write_all(file out, std::span<const unsigned char> data);

// Closes F; false when the system reports that buffered data was lost.
bool close(file f);

// Writes TEXT to standard output, unformatted and unbuffered, so that
// messages keep their order even if the run is interrupted. It waits while
// a non-blocking standard output is full.
void write_stdout(std::string_view text);

} // namespace platform
