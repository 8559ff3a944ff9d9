// POSIX implementation of the platform unit. Calls interrupted by a signal
// are retried, except close, which must not be repeated on Linux (the
// descriptor is released even when close reports EINTR).
#include "platform.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int open_retrying(const char *name, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_fd(int fd, std::span<const unsigned char> data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool open_input(const char *name, file &in)
{
    const int fd = open_retrying(name, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    in.fd = fd;
    return true;
}

output_status open_output(const char *name, file input, file &out)
{
    // A file that this open creates is new and empty: it cannot be the input,
    // and it needs no truncation (on ext4 a truncate makes the later close
    // wait for the data to reach the disk).
    int fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        out.fd = fd;
        return output_status::opened;
    }
    if (errno != EEXIST)
        return output_status::failed;

    // The name exists. Open it without truncating, so that nothing is lost
    // before its identity is known. O_CREAT covers a dangling symbolic link.
    fd = open_retrying(name, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return output_status::failed;
    struct stat in_st {};
    struct stat out_st {};
    if (::fstat(input.fd, &in_st) != 0 || ::fstat(fd, &out_st) != 0) {
        ::close(fd);
        return output_status::failed;
    }
    if (in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
        ::close(fd);
        return output_status::is_input;
    }
    if (S_ISREG(out_st.st_mode) && out_st.st_size != 0) {
        int rc = -1;
        do
            rc = ::ftruncate(fd, 0);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd);
            return output_status::failed;
        }
    }
    out.fd = fd;
    return output_status::opened;
}

std::ptrdiff_t read_some(file in, std::span<unsigned char> buf)
{
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

bool write_all(file out, std::span<const unsigned char> data) { return write_fd(out.fd, data); }

bool close(file f) { return ::close(f.fd) == 0 || errno == EINTR; }

void write_stdout(std::string_view text)
{
    // Standard output is the only channel the program has for text, so a
    // failure to write there has nowhere to be reported.
    (void)write_fd(STDOUT_FILENO,
                   {reinterpret_cast<const unsigned char *>(text.data()), text.size()});
}

} // namespace platform
