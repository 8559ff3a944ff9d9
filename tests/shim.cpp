// A shim preloaded into decrush by the tests (LD_PRELOAD, Linux), to make
// happen, at a chosen moment, what only a race or a failing disk would
// make happen otherwise:
//   DECRUSH_SHIM_SWAP=NAME=TARGET  just before NAME is first opened for
//                                  writing, NAME becomes a symbolic link
//                                  to TARGET (a name changed between the
//                                  look-up and the open);
//   DECRUSH_SHIM_FAIL_CLOSE=NAME   closing a descriptor open on a file
//                                  named NAME closes it and fails with EIO;
//   DECRUSH_SHIM_RESIZE=NAME=SIZE  just after the first read from a file
//                                  named NAME, the file is cut to SIZE
//                                  bytes, or grown to SIZE with bytes 'a'
//                                  (a file changed while it is read).
// Both open and open64 are defined here, as the symbols they are, whatever
// the build's file offsets make open stand for.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The last part of PATH.
std::string last_part(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For a setting NAME=VALUE in the variable VARIABLE: whether NAME is the
// last part of PATH, and VALUE.
bool setting_for(const char *variable, const std::string &path, std::string &value)
{
    const char *setting = std::getenv(variable);
    if (setting == nullptr)
        return false;
    const std::string_view whole = setting;
    const std::size_t equals = whole.find('=');
    if (equals == std::string_view::npos || last_part(path) != whole.substr(0, equals))
        return false;
    value = whole.substr(equals + 1);
    return true;
}

void swap_before_writing(const char *path, int flags)
{
    static bool swapped = false;
    std::string target;
    if (swapped || (flags & O_ACCMODE) == O_RDONLY ||
        !setting_for("DECRUSH_SHIM_SWAP", path, target))
        return;
    swapped = true;
    (void)::unlink(path);
    (void)::symlink(target.c_str(), path);
}

// The name of the file that FD is open on, or empty.
std::string name_of(int fd)
{
    char link[64];
    char target[4096];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

void resize_after_reading(int fd)
{
    static bool resized = false;
    std::string wanted;
    // The name costs a call for every read: it is only asked for when set.
    if (resized || std::getenv("DECRUSH_SHIM_RESIZE") == nullptr ||
        !setting_for("DECRUSH_SHIM_RESIZE", name_of(fd), wanted))
        return;
    resized = true;
    const off_t size = std::strtoll(wanted.c_str(), nullptr, 10);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        std::abort();
    if (size <= st.st_size) {
        if (::truncate(path.c_str(), size) != 0)
            std::abort();
        return;
    }
    // Grown by appending, as a writer does.
    std::FILE *f = std::fopen(path.c_str(), "ab");
    if (f == nullptr)
        std::abort();
    for (off_t i = st.st_size; i < size; ++i)
        (void)std::fputc('a', f);
    if (std::fclose(f) != 0)
        std::abort();
}

using open_type = int (*)(const char *, int, ...);

int opened(const char *symbol, const char *path, int flags, mode_t mode)
{
    swap_before_writing(path, flags);
    static open_type real = nullptr;
    if (real == nullptr)
        real = reinterpret_cast<open_type>(::dlsym(RTLD_NEXT, symbol));
    return real(path, flags, mode);
}

mode_t mode_of(int flags, std::va_list &rest)
{
    // Both callers start the list; read alone, this function cannot show it.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return opened("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return opened("open64", path, flags, mode);
}

ssize_t read(int fd, void *buf, size_t count)
{
    using read_type = ssize_t (*)(int, void *, size_t);
    static const auto real = reinterpret_cast<read_type>(::dlsym(RTLD_NEXT, "read"));
    const ssize_t n = real(fd, buf, count);
    const int error = errno;
    if (n > 0)
        resize_after_reading(fd);
    errno = error;
    return n;
}

int close(int fd)
{
    using close_type = int (*)(int);
    static const auto real = reinterpret_cast<close_type>(::dlsym(RTLD_NEXT, "close"));
    const char *fail = std::getenv("DECRUSH_SHIM_FAIL_CLOSE");
    const bool failing = fail != nullptr && last_part(name_of(fd)) == fail;
    const int rc = real(fd);
    if (!failing)
        return rc;
    errno = EIO;
    return -1;
}

} // extern "C"
