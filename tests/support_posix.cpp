/*
 * Starts programs in child processes and collects their status and output, and makes the files,
 * FIFOs, watches and mounts that tests need. A run as user 65534 starts a copy of the program in
 * the scratch folder, which why_not_unprivileged puts there, so that call comes first and with the
 * same folder. The FIFO functions work in pairs across threads: one blocks in open until its
 * partner opens the other end. The mount functions go through private_mounts before they mount
 * anything, and hand back a reason in words when they cannot go on.
 */
#include "support.hpp"

#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace support {

namespace {

// The setpriv arguments in run spell this number out again, so the two must change together.
constexpr uid_t nobody = 65534;

// Where a run as user 65534 takes PROGRAM from: a copy in SCRATCH, which
// that user can reach.
fs::path copy_for_unprivileged(const fs::path &program, const fs::path &scratch)
{
    // Both why_not_unprivileged, which writes the copy, and run, which starts it, take the path
    // from here, so they cannot disagree on it.
    return scratch / "unprivileged" / program.filename();
}

// The emulator's command of a cross build, a word at a time; none natively.
std::vector<std::string> emulator()
{
    std::vector<std::string> words;
#if defined(DECRUSH_EMULATOR)
    // Words are parted by bars: "a|-L|b" gives "a", "-L" and "b". Without a bar left, find gives
    // npos and substr takes the whole rest, which ends the loop.
    for (std::string_view rest = DECRUSH_EMULATOR; !rest.empty();) {
        const std::size_t bar = rest.find('|');
        words.emplace_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
#endif
    return words;
}

// Whether user 65534 may search or run PATH, every folder above it
// included, as asked of the system by a child that has become that user.
bool unprivileged_reaches(const fs::path &path)
{
    // A child asks, because a process that has given up root's ids cannot take them back.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The order matters: once setuid has dropped root, the groups can no longer be changed.
        // access judges by the real ids, which setuid called by root changes too.
        const bool became =
            ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        ::_exit(became && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again; otherwise status would be
    // read before the child had set it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_all(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

fs::path exact(const fs::path &whole) { return whole; }

fs::path native(const std::string &name) { return name; }

std::string read_bytes(const fs::path &file) { return read_all(file); }

bool write_bytes(const fs::path &file, std::string_view bytes)
{
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return f.good();
}

outcome run(const fs::path &program, const std::vector<std::string> &args, const fs::path &dir,
            const fs::path &scratch, const run_options &opts)
{
    const fs::path out_path = scratch / "stdout";
    const fs::path err_path = scratch / "stderr";
    std::vector<std::string> copies;
    // Without root there are no rights to drop, so as_user then changes nothing and the program
    // itself is run, not its copy.
    const bool unprivileged = opts.as_user && ::geteuid() == 0;
    if (unprivileged)
        copies = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // A cross build's program runs under its emulator, as the tests do.
    for (std::string &word : emulator())
        copies.push_back(std::move(word));
    // The order is setpriv, then the emulator, then the program, then its arguments: each starts
    // what follows it. The copy must already be there.
    copies.push_back((unprivileged ? copy_for_unprivileged(program, scratch) : program).string());
    copies.insert(copies.end(), args.begin(), args.end());
    // argv points into the strings of copies, which must therefore neither change nor go away
    // before execve. envp below depends on environment in the same way.
    std::vector<char *> argv;
    argv.reserve(copies.size() + 1);
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The environment is made before the fork: the child of a process
    // that may have other threads calls nothing that allocates.
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string_view setting = *e;
        // The name is taken with its "=", so that a new "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=/y" alone.
        const std::string_view name = setting.substr(0, setting.find('=') + 1);
        if (std::none_of(opts.environment.begin(), opts.environment.end(),
                         [&](const std::string &s) { return s.starts_with(name); }))
            environment.emplace_back(setting);
    }
    environment.insert(environment.end(), opts.environment.begin(), opts.environment.end());
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    if (opts.stdout_to != stdout_kind::file) {
        // Close-on-exec keeps the program from inheriting the pipe's own descriptors, above all
        // the reading end. Its standard output survives, since dup2 clears the flag on the
        // descriptor it makes.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
            return {};
        // The flag belongs to the open pipe end, not to the descriptor, so the program finds its
        // standard output non-blocking after fork and dup2. The reading end still blocks. For
        // closed_pipe the reader is closed before the fork, so that the child holds no reader
        // either.
        if (opts.stdout_to == stdout_kind::slow_nonblocking_pipe)
            (void)::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
        else
            ::close(pipe_ends[0]);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = opts.stdout_to == stdout_kind::file
                            ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : pipe_ends[1];
        // Both files are opened before chdir, so a relative SCRATCH still counts from the caller's
        // folder. A relative program path, however, is looked up by execve after chdir, from DIR.
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto limit = static_cast<rlim_t>(opts.file_size_limit);
        // The soft and the hard limit are the same. The limit holds for whatever file the program
        // writes, its standard output and error files included.
        const rlimit limits{limit, limit};
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.c_str()) != 0 || (limit != 0 && ::setrlimit(RLIMIT_FSIZE, &limits) != 0))
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The status stays -1 unless the child is waited for below, so a failed fork shows as -1. A
    // child that could not be set up or started shows as 127.
    outcome o;
    // While this process held the writing end, the read loop below would never come to the end of
    // the pipe.
    if (opts.stdout_to != stdout_kind::file)
        ::close(pipe_ends[1]);
    if (opts.stdout_to == stdout_kind::slow_nonblocking_pipe) {
        // The reader starts once the pipe is full, or the program has
        // ended without filling it (which o.pipe_was_full tells).
        const int capacity = ::fcntl(pipe_ends[0], F_GETPIPE_SZ);
        // At most 60000 waits of a millisecond, so about a minute; after that reading starts even
        // if the pipe never filled.
        for (int waited = 0; waited < 60000; ++waited) {
            // With a capacity of 65536 and a PIPE_BUF of 4096, the pipe counts as full from 61441
            // bytes on. Waiting for the last byte might take forever, since a non-blocking write
            // of up to PIPE_BUF bytes goes in whole or not at all.
            int held = 0;
            // Full: no room left for another write of PIPE_BUF bytes.
            if (capacity > 0 && ::ioctl(pipe_ends[0], FIONREAD, &held) == 0 &&
                held > capacity - PIPE_BUF) {
                o.pipe_was_full = true;
                break;
            }
            int ended = 0;
            if (::waitpid(pid, &ended, WNOHANG | WNOWAIT) == pid)
                break;
            ::usleep(1000);
        }
        char buffer[4096];
        // Reading goes on until the last writing end is closed, and comes before the final wait,
        // because a program that retries on a full pipe ends only once it is drained.
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;)
            if (n > 0)
                o.out.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        ::close(pipe_ends[0]);
    }
    int wstatus = 0;
    // A program ended by a signal gets 128 plus its number, as in a shell: signal 9 gives 137.
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid)
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // For a slow pipe, out was filled by the read loop; for a closed pipe it stays empty.
    if (opts.stdout_to == stdout_kind::file)
        o.out = read_all(out_path);
    o.err = read_all(err_path);
    return o;
}

bool make_socket(const fs::path &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The name must be shorter than sun_path, so that at least one zero byte follows it; a longer
    // one is refused, not cut.
    if (name.size() >= sizeof address.sun_path)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // copy adds no terminator; the zeros that address was initialised with serve as one.
    name.copy(address.sun_path, name.size());
    // The socket file stays when the descriptor is closed.
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

bool make_character_device(const fs::path &path, unsigned major, unsigned minor, int &error)
{
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(major, minor)) == 0)
        return true;
    // ERROR is set on failure alone, and keeps the caller's value otherwise.
    error = errno;
    return false;
}

std::string why_not_unprivileged(const fs::path &program, const fs::path &scratch)
{
    // Runs are without root's rights already, so no copy is made, and run will not look for one.
    if (::geteuid() != 0)
        return "";
    if (::access("/usr/bin/setpriv", X_OK) != 0 || ::getpwuid(nobody) == nullptr)
        return "running as root without setpriv or user 65534";
    const fs::path copy = copy_for_unprivileged(program, scratch);
    fs::create_directories(copy.parent_path());
    // Only SCRATCH and the folder in it are opened up. The folders above are left as they are, and
    // unprivileged_reaches finds out whether one of them bars the way.
    open_to_unprivileged(scratch, false);
    open_to_unprivileged(copy.parent_path(), false);
    // A copy left by an earlier call is replaced, so that the program run is the present one.
    // Failures here throw, since no error code is passed.
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    open_to_unprivileged(copy, false);
    std::vector<std::string> needed = emulator();
    needed.push_back(copy.string());
    // Words of the emulator's command that begin with "/" are taken for paths and checked; others,
    // such as options, are passed over. For a folder the check asks for the right to search it.
    for (const std::string &path : needed)
        if (path.starts_with('/') && !unprivileged_reaches(path))
            return "user 65534 cannot reach " + path + ", which it must run";
    return "";
}

void open_to_unprivileged(const fs::path &path, bool writable)
{
    // The mode becomes 0755 whatever it was before. It gives writing to the owner alone, which is
    // why WRITABLE changes the owner instead of the mode.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    if (writable && ::geteuid() == 0 && ::chown(path.c_str(), nobody, nobody) != 0)
        std::abort();
}

int watch_writes(const fs::path &file)
{
    // Non-blocking, so that was_written can ask for events without waiting for one.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_MODIFY tells of a write while the file is still open; IN_CLOSE_WRITE tells of a file
    // opened for writing and closed again, even with nothing written.
    if (watch >= 0 && ::inotify_add_watch(watch, file.c_str(), IN_CLOSE_WRITE | IN_MODIFY) < 0) {
        ::close(watch);
        return -1;
    }
    return watch;
}

bool was_written(int watch)
{
    alignas(inotify_event) char events[4096];
    // One event is enough, and its contents do not matter. With none queued the read fails at
    // once, which gives false. The buffer is aligned for inotify_event and has room for at least
    // one.
    const bool written = ::read(watch, events, sizeof events) > 0;
    ::close(watch);
    return written;
}

bool make_fifo(const fs::path &path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::string read_one_byte(const fs::path &fifo)
{
    std::string first;
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    // A zero byte still gives a string of length one, distinct from the empty string of a writer
    // that closed without writing.
    if (fd >= 0 && ::read(fd, &byte, 1) == 1)
        first = byte;
    if (fd >= 0)
        ::close(fd);
    return first;
}

void release_fifo(const fs::path &fifo)
{
    // Opening and closing the writing end wakes the waiting reader, which then reads the end of
    // the file. Non-blocking, since without a reader this open fails at once instead of waiting
    // for one.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

void write_fifo(const fs::path &fifo, std::string_view bytes, const std::function<void()> &opened)
{
    // A reader that goes early fails the write, and raises no SIGPIPE that
    // would end the tests.
    sigset_t pipe_signal;
    // The mask is that of the calling thread alone, and SIGPIPE stays blocked in it after the
    // return.
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    (void)::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A reader has the FIFO open by now and no byte has been written yet. OPENED is not called
    // when the open fails.
    opened();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // With SIGPIPE blocked, a reader that has gone shows here as a failed write, and the rest
        // of BYTES is dropped.
        if (n <= 0)
            break;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void release_fifo_writer(const fs::path &fifo, std::thread &writer)
{
    // A reader held open while the writer goes on, so that its write
    // meets no pipe without a reader.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The join comes before the close: closing first could take away the only reader while the
    // writer is still at work.
    writer.join();
    if (fd >= 0)
        ::close(fd);
}

#if defined(__linux__)
namespace {

// Takes a mount namespace of this process's own: what it mounts is its
// alone, and goes with it; the programs that it starts see it too. Empty
// when taken, else why not.
std::string private_mounts(const char *what)
{
    if (::geteuid() != 0)
        return std::string("mounting ") + what + " needs root (CI runs as root)";
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // A new namespace takes over the sharing of the old one's mounts, so without this a mount made
    // here could spread back to the system. MS_REC covers the mounts below "/" as well.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return {};
}

// Runs the program ARGS[0] with ARGS, its output dropped: its exit status,
// or -1 when it could not be run.
int run_quietly(std::vector<std::string> args)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    // A program that cannot be executed gives 127, from the child; -1 stands for a failed fork or
    // wait, or an end by a signal.
    if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus))
        return -1;
    return WEXITSTATUS(wstatus);
}

} // namespace
#endif

std::string mount_view(const fs::path &folder, const fs::path &view)
{
#if defined(__linux__)
    constexpr const char *bindfs = "/usr/bin/bindfs";
    // What bindfs needs is checked before private_mounts, so that a system without it leaves this
    // process in the namespace it had.
    if (::access(bindfs, X_OK) != 0)
        return "no bindfs here (on Debian: apt-get install bindfs fuse3)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("no FUSE here: /dev/fuse: ") + std::strerror(errno);
    std::string why = private_mounts("a FUSE view");
    if (!why.empty())
        return why;
    // What the view shows of a file's size and time is kept a minute, not
    // FUSE's one second, so that it is older than the file's own whatever
    // the pace of the test.
    if (run_quietly({bindfs, "-o", "attr_timeout=60,entry_timeout=60", folder.string(),
                     view.string()}) != 0)
        return "bindfs cannot mount a view here";
    return {};
#else
    (void)folder, (void)view;
    return "bindfs is tested on Linux";
#endif
}

std::string mount_tmpfs(const fs::path &at)
{
#if defined(__linux__)
    std::string why = private_mounts("a tmpfs");
    if (!why.empty())
        return why;
    // Mode 0755 lets other users read and search the new root folder, while only its owner may
    // create files there.
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "mode=0755") != 0)
        return std::string("no tmpfs here: ") + std::strerror(errno);
    return {};
#else
    (void)at;
    return "tmpfs is Linux's";
#endif
}

std::string mount_overlay(const fs::path &lower, const fs::path &upper, const fs::path &work,
                          const fs::path &merged)
{
#if defined(__linux__)
    std::string why = private_mounts("an overlay");
    if (!why.empty())
        return why;
    // The kernel splits this string at commas, and lowerdir at colons too, so the paths should
    // hold neither. The upper and work folders must lie on the same file system.
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        return std::string("no overlay here: ") + std::strerror(errno);
    return {};
#else
    (void)lower, (void)upper, (void)work, (void)merged;
    return "overlayfs is Linux's";
#endif
}

// MNT_DETACH takes the mount out of the tree at once, even while files in it are open; the result
// is ignored, so a path with nothing mounted does no harm.
void unmount(const fs::path &merged)
{
#if defined(__linux__)
    (void)::umount2(merged.c_str(), MNT_DETACH);
#else
    (void)merged;
#endif
}

} // namespace support
