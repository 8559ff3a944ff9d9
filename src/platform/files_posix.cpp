// Files and their identity on POSIX. Calls interrupted by a signal are
// retried, except close, which must not be repeated on Linux (the
// descriptor is released even when close reports EINTR).
#include "platform/files.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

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

file_id id_of(const struct stat &st)
{
    // Two nodes for one device are one file: the device that they stand for.
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))
        return {0, 0, static_cast<std::uint64_t>(st.st_rdev), S_ISBLK(st.st_mode) ? 'b' : 'c'};
    file_id id{static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)};
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

#if defined(__linux__)
// Whether a file system of the type in ST shows another file system's
// files under their own inodes.
bool is_view(const struct statfs &st)
{
    // The kernel's own types, not its names, which a mount may choose.
    return st.f_type == FUSE_SUPER_MAGIC || st.f_type == OVERLAYFS_SUPER_MAGIC;
}

// The file system that holds NAME, or the file open as FD.
int file_system_of(const char *name, struct statfs &st) { return ::statfs(name, &st); }
int file_system_of(int fd, struct statfs &st) { return ::fstatfs(fd, &st); }

// Whether the file system that holds HOLDER (a name or a descriptor) is a
// view; none when it cannot be told.
template <typename Holder> std::optional<bool> ask_view(Holder holder)
{
    struct statfs st {};
    int rc = -1;
    do
        rc = file_system_of(holder, st);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? std::optional<bool>(is_view(st)) : std::nullopt;
}
#else
// Elsewhere no view is told, and a file met through another mount is told
// by its size and time.
template <typename Holder> std::optional<bool> ask_view(Holder) { return false; }
#endif

// The answer for the last device asked about, which is kept: a run meets
// few file systems, mostly one after another, and a call for every look-up
// would add to the cost of each file.
struct view_answer {
    dev_t device = 0;
    std::optional<bool> view;
};

view_answer &last_answer()
{
    static view_answer last;
    return last;
}

// Whether the file system of the device DEVICE, which holds HOLDER (a name
// or a descriptor), is a view.
template <typename Holder> bool on_a_view(dev_t device, Holder holder)
{
    view_answer &last = last_answer();
    if (!last.view || last.device != device)
        last = {device, ask_view(holder)};
    return last.view.value_or(false);
}

// Waits until FD can take more; false when it cannot be waited for.
bool wait_writable(int fd)
{
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLOUT;
    int rc = -1;
    do
        rc = ::poll(&p, 1, -1);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// The identity of the file that ST describes, when it can have one, HOLDER
// the name or descriptor that ST came from.
template <typename Holder> std::optional<file_id> identity(const struct stat &st, Holder holder)
{
    if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode))
        return std::nullopt;
    file_id id = id_of(st);
    id.on_view = id.device == 0 && on_a_view(st.st_dev, holder);
    return id;
}

int descriptor(file f) { return static_cast<int>(f.native); }

bool holds_nul(const std::string &name) { return name.find('\0') != std::string::npos; }

} // namespace

bool list_folder(const std::string &folder, std::vector<std::string> &names)
{
    DIR *d = holds_nul(folder) ? nullptr : ::opendir(folder.c_str());
    if (d == nullptr)
        return false;
    errno = 0;
    while (const dirent *e = ::readdir(d))
        names.emplace_back(e->d_name);
    const bool complete = errno == 0;
    ::closedir(d);
    return complete;
}

std::string verbatim_folder(const std::string &folder) { return folder; }

std::optional<file_id> identify(const std::string &name)
{
    struct stat st {};
    if (holds_nul(name) || ::stat(name.c_str(), &st) != 0)
        return std::nullopt;
    return identity(st, name.c_str());
}

bool open_input(const std::string &name, file &in, std::optional<file_id> &id)
{
    if (holds_nul(name))
        return false;
    const int fd = open_retrying(name.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    in.native = fd;
    id = identity(st, fd);
    return true;
}

opened_output open_output(const std::string &name, output_look_up look_up)
{
    if (holds_nul(name))
        return {};
    if (look_up == output_look_up::found_nothing) {
        const int fd = open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            return {output_status::created, {fd}, {}};
        if (errno != EEXIST)
            return {};
    }
    // O_CREAT covers a dangling symbolic link, which O_EXCL refuses, and a
    // file removed since the look-up; the file opened is examined either way.
    const int fd = open_retrying(name.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {};
    }
    const bool holds_bytes = S_ISREG(st.st_mode) && st.st_size > 0;
    return {output_status::existing, {fd}, {identity(st, fd), holds_bytes}};
}

bool empty_output(file out)
{
    int rc = -1;
    do
        rc = ::ftruncate(descriptor(out), 0);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

std::ptrdiff_t read_some(file in, std::span<unsigned char> buf)
{
    for (;;) {
        const ssize_t n = ::read(descriptor(in), buf.data(), buf.size());
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

bool write_all(file out, std::span<const unsigned char> data)
{
    const int fd = descriptor(out);
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A non-blocking descriptor that is full: a slow reader, not a failure.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd))
            continue;
        if (n <= 0)
            return false;
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool close(file f) { return ::close(descriptor(f)) == 0 || errno == EINTR; }

} // namespace platform
