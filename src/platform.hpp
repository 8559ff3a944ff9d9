// Every call into the operating system lives behind these few functions, so
// that a port to another system replaces one file and nothing else.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

// An open file. On POSIX a file descriptor.
struct file {
    int fd = -1;
};

// Opens an existing file for reading raw bytes. A directory does not count:
// it opens on POSIX but holds no bytes to convert.
bool open_input(const char *name, file &in);

enum class output_status { opened, failed, is_input };

// Opens NAME for writing, empty. The file is emptied only after it is known
// not to be INPUT under another name, and only when it is a regular file: a
// device or FIFO of that name is written as it is.
output_status open_output(const char *name, file input, file &out);

// Reads up to buf.size() bytes: the count read, 0 at the end of the data,
// or -1 when the read failed.
std::ptrdiff_t read_some(file in, std::span<unsigned char> buf);

// Writes all of DATA; false on any failed or short write.
bool write_all(file out, std::span<const unsigned char> data);

// Closes F; false when the system reports that buffered data was lost.
bool close(file f);

// Writes TEXT to standard output, unformatted and unbuffered, so that
// messages keep their order even if the run is interrupted.
void write_stdout(std::string_view text);

} // namespace platform
