// The program as a user runs it: in a scratch directory, checking standard
// output, standard error, the exit status and the files left on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bytes.hpp"

namespace fs = std::filesystem;

namespace {

const std::string usage_text = "DECRUSH 1.0\n"
                               "\n"
                               "Converts Laser Genius \"compressed\" source files to ascii\n"
                               "\n"
                               "usage: infile [infile [infile [...]]]\n";

// "LOOP" then the field "DEC", one line.
const std::string sample_in = hex("4C 4F 4F 50 C4 45 43 0D");
const std::string sample_out = hex("6C 6F 6F 70 20*12 64 65 63 0D 0A");

enum class stdout_kind {
    file,
    // A pipe whose reader has gone.
    closed_pipe,
    // A pipe, non-blocking, whose reader starts late.
    slow_nonblocking_pipe,
};

struct run_options {
    // As root, run as an unprivileged user, since root may open any file;
    // the caller checks can_drop_privileges first.
    bool as_user = false;
    stdout_kind stdout_to = stdout_kind::file;
    // The file size limit in bytes (ulimit -f), or 0 for none.
    rlim_t file_size_limit = 0;
};

// What a directory holds before a run: files, and links to them.
struct entry {
    enum { file, hard_link, symlink, read_only_file } kind;
    const char *name;
    // The bytes of a file, or the name that a link leads to.
    std::string data;
};

struct outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path &p, std::string_view bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << p;
}

class Driver : public testing::Test {
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "decrush-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        dir = root / "work";
        fs::create_directory(dir);
    }

    // Every input must come out of every run byte for byte as it went in.
    void TearDown() override
    {
        for (const auto &[path, bytes] : inputs)
            EXPECT_EQ(read_file(path), bytes) << "input changed: " << path;
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(root, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // Writes an input file under dir and remembers it, for TearDown.
    void write_input(const fs::path &name, std::string_view bytes)
    {
        write_file(dir / name, bytes);
        inputs[dir / name] = std::string(bytes);
    }

    // Runs decrush in dir with ARGS; standard output and error go to files
    // outside dir so that they are not taken for the program's own files.
    outcome run(const std::vector<std::string> &args, const run_options &opts = {})
    {
        const fs::path out_path = root / "stdout";
        const fs::path err_path = root / "stderr";
        std::vector<std::string> copies;
        if (opts.as_user && ::geteuid() == 0)
            copies = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        copies.push_back(DECRUSH_PROGRAM);
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipe_ends[2] = {-1, -1};
        if (opts.stdout_to != stdout_kind::file) {
            EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
            if (opts.stdout_to == stdout_kind::slow_nonblocking_pipe)
                EXPECT_EQ(::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK), 0);
            else
                ::close(pipe_ends[0]);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = opts.stdout_to == stdout_kind::file
                                ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                : pipe_ends[1];
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const rlimit limit{opts.file_size_limit, opts.file_size_limit};
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                ::chdir(dir.c_str()) != 0 ||
                (opts.file_size_limit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0))
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        outcome o;
        if (opts.stdout_to != stdout_kind::file)
            ::close(pipe_ends[1]);
        if (opts.stdout_to == stdout_kind::slow_nonblocking_pipe) {
            // Let the pipe fill before its reader starts.
            ::usleep(200000);
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;)
                if (n > 0)
                    o.out.append(buffer, static_cast<std::size_t>(n));
                else if (errno != EINTR)
                    break;
            ::close(pipe_ends[0]);
        }
        int wstatus = 0;
        if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid)
            o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (opts.stdout_to == stdout_kind::file)
            o.out = read_file(out_path);
        o.err = read_file(err_path);
        return o;
    }

    // Builds the entries in dir. Files are remembered as inputs unless named
    // in REPLACED, whose contents the run may change.
    void make(const std::vector<entry> &entries, const std::map<std::string, std::string> &replaced)
    {
        for (const entry &e : entries) {
            switch (e.kind) {
            case entry::file:
            case entry::read_only_file:
                if (replaced.count(e.name) != 0)
                    write_file(dir / e.name, e.data);
                else
                    write_input(e.name, e.data);
                if (e.kind == entry::read_only_file)
                    fs::permissions(dir / e.name, fs::perms::owner_read | fs::perms::group_read |
                                                      fs::perms::others_read);
                break;
            case entry::hard_link:
                fs::create_hard_link(dir / e.data, dir / e.name);
                break;
            case entry::symlink:
                fs::create_symlink(e.data, dir / e.name);
                break;
            }
        }
    }

    // Starts the next case of a table in a directory of its own.
    void next_case()
    {
        dir = root / ("case" + std::to_string(++cases));
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        // So that a run as the unprivileged user can create its outputs.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        }
    }

    // The names in dir, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            result.push_back(e.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    // Whether a run with as_user really runs without root's rights: as root it
    // needs setpriv and user 65534, and the scratch tree open to that user.
    bool can_drop_privileges()
    {
        if (::geteuid() != 0)
            return true;
        if (::access("/usr/bin/setpriv", X_OK) != 0 || ::getpwuid(65534) == nullptr)
            return false;
        for (const fs::path &p : {root, dir})
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        return true;
    }

    fs::path root;
    fs::path dir;
    int cases = 0;
    std::map<fs::path, std::string> inputs;
};

TEST_F(Driver, NoArgumentsPrintsUsage)
{
    const outcome o = run({});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, usage_text);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(names().empty());
}

TEST_F(Driver, ConvertsOneFileSilently)
{
    write_input("PROG.GEN", sample_in);
    const outcome o = run({"PROG.GEN"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(to_hex(read_file(dir / "PROG.ASM")), to_hex(sample_out));
    EXPECT_EQ(read_file(dir / "PROG.GEN"), sample_in);
}

TEST_F(Driver, ConvertsTheShippedExample)
{
    fs::copy_file(fs::path(DECRUSH_EXAMPLES) / "MUL16.GEN", dir / "MUL16.GEN");
    const outcome o = run({"MUL16.GEN"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "MUL16.ASM"),
              read_file(fs::path(DECRUSH_EXAMPLES) / "expected" / "MUL16.ASM"));
}

TEST_F(Driver, EmptyInputGivesEmptyOutput)
{
    write_input("EMPTY.GEN", "");
    const outcome o = run({"EMPTY.GEN"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    ASSERT_TRUE(fs::exists(dir / "EMPTY.ASM"));
    EXPECT_EQ(fs::file_size(dir / "EMPTY.ASM"), 0U);
}

TEST_F(Driver, ReplacesAnExistingLongerOutput)
{
    write_input("PROG.GEN", sample_in);
    write_file(dir / "PROG.ASM", std::string(100000, 'x'));
    const outcome o = run({"PROG.GEN"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "PROG.ASM"), sample_out);
}

TEST_F(Driver, MissingFileIsReportedAndTheOthersConverted)
{
    write_input("A.GEN", sample_in);
    write_input("B.GEN", "\xC1");
    const outcome o = run({"A.GEN", "NOSUCH.GEN", "B.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't open input file `NOSUCH.GEN'\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
    EXPECT_EQ(read_file(dir / "B.ASM"), std::string(16, ' ') + "a");
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ASM", "A.GEN", "B.ASM", "B.GEN"}));
}

TEST_F(Driver, OptionsAreFileNames)
{
    const outcome o = run({"-h", "--help", "-", "/?", "*.GEN"});
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.out, "can't open input file `-h'\n"
                     "can't open input file `--help'\n"
                     "can't open input file `-'\n"
                     "can't open input file `/?'\n"
                     "can't open input file `*.GEN'\n");
    EXPECT_TRUE(names().empty());
}

TEST_F(Driver, OutputNameEndsAtTheFirstDotOfTheWholeArgument)
{
    struct naming {
        const char *arg;
        const char *output;
    };
    // Backslashes are ordinary name characters here, so the DOS spellings
    // stand as single file names in the scratch directory.
    const naming cases[] = {
        {"PROG.GEN", "PROG.ASM"},
        {"NODOT", "NODOT.ASM"},
        {"TRAIL.", "TRAIL.ASM"},
        {"lower.gen", "lower.ASM"},
        {"TWO.V1.GEN", "TWO.ASM"},
        {"A:DRIVE.GEN", "A:DRIVE.ASM"},
        {"D:\\SRC.OLD\\PROG.GEN", "D:\\SRC.ASM"},
        {"./DOTSLASH.GEN", ".ASM"},
        {"sub.d/INNER.GEN", "sub.ASM"},
    };
    fs::create_directory(dir / "sub.d");
    for (const naming &c : cases) {
        SCOPED_TRACE(c.arg);
        write_input(c.arg, sample_in);
        const outcome o = run({c.arg});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(read_file(dir / c.output), sample_out);
        fs::remove(dir / c.output);
    }
}

TEST_F(Driver, LaterArgumentWithTheSameOutputNameWins)
{
    write_input("PROG.GEN", sample_in);
    write_input("PROG.SRC", "\xC1");
    const outcome o = run({"PROG.GEN", "PROG.SRC"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "PROG.ASM"), std::string(16, ' ') + "a");
}

TEST_F(Driver, DirectoryAsInputCannotBeOpened)
{
    fs::create_directory(dir / "DIR.GEN");
    const outcome o = run({"DIR.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't open input file `DIR.GEN'\n");
    EXPECT_EQ(names(), std::vector<std::string>{"DIR.GEN"});
}

// A directory of the output's name cannot be opened for writing, even by root.
TEST_F(Driver, DirectoryInTheWayOfTheOutputIsReported)
{
    write_input("PROG.GEN", sample_in);
    fs::create_directory(dir / "PROG.ASM");
    write_input(fs::path("PROG.ASM") / "keep", "kept");
    const outcome o = run({"PROG.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't open output file `PROG.ASM'\n");
    EXPECT_EQ(read_file(dir / "PROG.ASM" / "keep"), "kept");
    EXPECT_EQ(read_file(dir / "PROG.GEN"), sample_in);
    EXPECT_EQ(names(), (std::vector<std::string>{"PROG.ASM", "PROG.GEN"}));
}

TEST_F(Driver, OutputThatIsTheInputIsNeverEmptied)
{
    write_input("SAME.ASM", sample_in);
    write_input("HARD.GEN", sample_in);
    fs::create_hard_link(dir / "HARD.GEN", dir / "HARD.ASM");
    write_input("SOFT.GEN", sample_in);
    fs::create_symlink("SOFT.GEN", dir / "SOFT.ASM");
    write_input("GOOD.GEN", sample_in);

    const outcome o = run({"SAME.ASM", "HARD.GEN", "SOFT.GEN", "GOOD.GEN"});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "can't overwrite input file `SAME.ASM'\n"
                     "can't overwrite input file `HARD.ASM'\n"
                     "can't overwrite input file `SOFT.ASM'\n");
    EXPECT_EQ(read_file(dir / "SAME.ASM"), sample_in);
    EXPECT_EQ(read_file(dir / "HARD.GEN"), sample_in);
    EXPECT_EQ(read_file(dir / "SOFT.GEN"), sample_in);
    EXPECT_EQ(read_file(dir / "GOOD.ASM"), sample_out);
    EXPECT_EQ(names(), (std::vector<std::string>{"GOOD.ASM", "GOOD.GEN", "HARD.ASM", "HARD.GEN",
                                                 "SAME.ASM", "SOFT.ASM", "SOFT.GEN"}));
    EXPECT_TRUE(fs::is_symlink(dir / "SOFT.ASM"));
}

TEST_F(Driver, WriteFailureIsReported)
{
    write_input("FULL.GEN", sample_in);
    fs::create_symlink("/dev/full", dir / "FULL.ASM");
    write_input("NEXT.GEN", sample_in);
    const outcome o = run({"FULL.GEN", "NEXT.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't write output file `FULL.ASM'\n");
    EXPECT_EQ(read_file(dir / "FULL.GEN"), sample_in);
    EXPECT_EQ(read_file(dir / "NEXT.ASM"), sample_out);
    EXPECT_EQ(names(), (std::vector<std::string>{"FULL.ASM", "FULL.GEN", "NEXT.ASM", "NEXT.GEN"}));
    EXPECT_EQ(fs::read_symlink(dir / "FULL.ASM"), "/dev/full");
}

// The first read of one's own /proc/self/mem fails: address 0 is not mapped.
TEST_F(Driver, ReadFailureIsReported)
{
    fs::create_symlink("/proc/self/mem", dir / "MEM.GEN");
    write_input("NEXT.GEN", sample_in);
    const outcome o = run({"MEM.GEN", "NEXT.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't read input file `MEM.GEN'\n");
    ASSERT_TRUE(fs::exists(dir / "MEM.ASM"));
    EXPECT_EQ(fs::file_size(dir / "MEM.ASM"), 0U);
    EXPECT_EQ(read_file(dir / "NEXT.ASM"), sample_out);
    EXPECT_EQ(names(), (std::vector<std::string>{"MEM.ASM", "MEM.GEN", "NEXT.ASM", "NEXT.GEN"}));
}

TEST_F(Driver, FailureCountSaturatesAt255)
{
    const struct {
        int arguments;
        int status;
    } cases[] = {{1, 1}, {254, 254}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::vector<std::string> args;
        std::string expected;
        for (int i = 0; i < c.arguments; ++i) {
            args.push_back("MISSING" + std::to_string(i));
            expected += "can't open input file `MISSING" + std::to_string(i) + "'\n";
        }
        const outcome o = run(args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, expected);
    }
}

// Names reach the messages and the file system as they are: no format, no
// quoting, no change of encoding.
TEST_F(Driver, NamesArePrintedVerbatim)
{
    const std::string stems[] = {"%s%n%d", "two words", "new\nline", "\xFF\xFE"};
    std::vector<std::string> missing;
    std::vector<std::string> present;
    std::string expected;
    for (const std::string &stem : stems) {
        missing.push_back("no " + stem + ".GEN");
        expected += "can't open input file `no " + stem + ".GEN'\n";
    }
    for (const std::string &stem : stems) {
        present.push_back(stem + ".GEN");
        write_input(stem + ".GEN", sample_in);
    }
    for (const std::string &stem : stems) {
        present.push_back(stem + " blocked.GEN");
        write_input(stem + " blocked.GEN", sample_in);
        fs::create_directory(dir / (stem + " blocked.ASM"));
        expected += "can't open output file `" + stem + " blocked.ASM'\n";
    }
    std::vector<std::string> args = missing;
    args.insert(args.end(), present.begin(), present.end());

    const outcome o = run(args);
    EXPECT_EQ(o.status, 8);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
    for (const std::string &stem : stems)
        EXPECT_EQ(read_file(dir / (stem + ".ASM")), sample_out) << stem;
}

// Permission failures, which root does not meet: as root the program runs
// as an unprivileged user.
TEST_F(Driver, PermissionDeniedIsReported)
{
    // Not a remembered input: TearDown could not read it back.
    write_file(dir / "SECRET.GEN", sample_in);
    fs::permissions(dir / "SECRET.GEN", fs::perms::none);
    write_input("LOCKED.GEN", sample_in);
    write_file(dir / "LOCKED.ASM", "old text");
    fs::permissions(dir / "LOCKED.ASM",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "ro");
    write_input("ro/NEW.GEN", sample_in);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (!can_drop_privileges())
        GTEST_SKIP() << "running as root without setpriv or user 65534: "
                        "permission failures cannot be produced here";

    const outcome o = run({"SECRET.GEN", "LOCKED.GEN", "ro/NEW.GEN"}, {.as_user = true});
    fs::permissions(dir / "SECRET.GEN", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(dir / "SECRET.GEN"), sample_in);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "can't open input file `SECRET.GEN'\n"
                     "can't open output file `LOCKED.ASM'\n"
                     "can't open output file `ro/NEW.ASM'\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir / "LOCKED.ASM"), "old text");
    EXPECT_FALSE(fs::exists(dir / "ro" / "NEW.ASM"));
    EXPECT_EQ(names(), (std::vector<std::string>{"LOCKED.ASM", "LOCKED.GEN", "SECRET.GEN", "ro"}));
}

TEST_F(Driver, OutputNamesAreBoundedAt255Characters)
{
    // 251 characters before the dot give an output name of exactly 255.
    const std::string fits = std::string(251, 'f') + ".GEN";
    const std::string too_long = std::string(252, 'g') + ".G";
    write_input(fits, sample_in);
    write_input(too_long, sample_in);
    const outcome o = run({fits, too_long});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't open output file `" + std::string(252, 'g') + ".ASM'\n");
    EXPECT_EQ(read_file(dir / (std::string(251, 'f') + ".ASM")), sample_out);
    EXPECT_EQ(read_file(dir / too_long), sample_in);
    EXPECT_EQ(names().size(), 3U);
}

struct protection_case {
    const char *what;
    std::vector<entry> entries;
    std::vector<std::string> args;
    std::string out;
    int status;
    // Files to hold these bytes after the run.
    std::map<std::string, std::string> after;
};

const std::string other_in = "\xC1";
const std::string other_out = std::string(16, ' ') + "a";

// No output is opened over a file that the same argument, or a later one,
// names as its input, by any name or link; earlier inputs have had their
// turn and may be replaced.
TEST_F(Driver, NoOutputEmptiesAnInputStillToCome)
{
    const protection_case cases[] = {
        {"the later input by its own name",
         {{entry::file, "A.GEN", sample_in}, {entry::file, "A.ASM", other_in}},
         {"A.GEN", "A.ASM"},
         "can't overwrite input file `A.ASM'\ncan't overwrite input file `A.ASM'\n",
         2,
         {}},
        {"the later input through a hard link",
         {{entry::file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::hard_link, "B.ASM", "K"}},
         {"B.X", "K"},
         "can't overwrite input file `B.ASM'\n",
         1,
         {{"K.ASM", sample_out}}},
        {"the later input through a symbolic link",
         {{entry::file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::symlink, "B.ASM", "K"}},
         {"B.X", "K"},
         "can't overwrite input file `B.ASM'\n",
         1,
         {{"K.ASM", sample_out}}},
        {"an earlier input is refreshed, as when the run is repeated",
         {{entry::file, "PROG.ASM", "last run's text"}, {entry::file, "PROG.GEN", sample_in}},
         {"PROG.ASM", "PROG.GEN"},
         "can't overwrite input file `PROG.ASM'\n",
         1,
         {{"PROG.ASM", sample_out}}},
        {"the same input twice converts twice",
         {{entry::file, "A.GEN", sample_in}},
         {"A.GEN", "A.GEN"},
         "",
         0,
         {{"A.ASM", sample_out}}},
    };
    for (const protection_case &c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        make(c.entries, c.after);
        const outcome o = run(c.args);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        for (const auto &[name, bytes] : c.after)
            EXPECT_EQ(read_file(dir / name), bytes) << name;
    }
}

// A protected file is refused by its identity before it is opened for
// writing: a read-only input is refused as the input it is, not as an
// output that cannot be opened.
TEST_F(Driver, ReadOnlyInputIsRefusedAsTheInput)
{
    const protection_case cases[] = {
        {"its own output",
         {{entry::read_only_file, "A.ASM", sample_in}},
         {"A.ASM"},
         "can't overwrite input file `A.ASM'\n",
         1,
         {}},
        {"a later input through a hard link",
         {{entry::read_only_file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::hard_link, "B.ASM", "K"}},
         {"B.X", "K"},
         "can't overwrite input file `B.ASM'\n",
         1,
         {{"K.ASM", sample_out}}},
    };
    if (!can_drop_privileges())
        GTEST_SKIP() << "running as root without setpriv or user 65534: "
                        "a read-only file cannot be produced here";
    for (const protection_case &c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        make(c.entries, c.after);
        const outcome o = run(c.args, {.as_user = true});
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        for (const auto &[name, bytes] : c.after)
            EXPECT_EQ(read_file(dir / name), bytes) << name;
    }
}

// Whoever watches the input sees it read, never written.
TEST_F(Driver, ProtectedInputIsNeverOpenedForWriting)
{
    write_input("A.ASM", sample_in);
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, (dir / "A.ASM").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    const outcome o = run({"A.ASM"});
    EXPECT_EQ(o.out, "can't overwrite input file `A.ASM'\n");
    alignas(inotify_event) char events[4096];
    EXPECT_EQ(::read(watcher, events, sizeof events), -1) << "A.ASM was opened for writing";
    ::close(watcher);
}

// A write that would raise SIGPIPE or SIGXFSZ fails instead: the failure is
// reported where it can be, and every later argument is tried.
TEST_F(Driver, NoSignalEndsTheRun)
{
    // Plain letters convert to themselves; far more than a pipe holds.
    const std::string big(std::size_t{1} << 20, 'a');
    {
        SCOPED_TRACE("messages into a pipe without a reader");
        next_case();
        write_input("A.GEN", sample_in);
        const outcome o = run({"MISSING.GEN", "A.GEN"}, {.stdout_to = stdout_kind::closed_pipe});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
    }
    {
        SCOPED_TRACE("an output past the file size limit");
        next_case();
        write_input("BIG.GEN", big);
        write_input("A.GEN", sample_in);
        const outcome o = run({"BIG.GEN", "A.GEN"}, {.file_size_limit = 4096});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "can't write output file `BIG.ASM'\n");
        EXPECT_EQ(read_file(dir / "BIG.ASM"), big.substr(0, 4096));
        EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
    }
    SCOPED_TRACE("an output FIFO whose reader stops early");
    next_case();
    write_input("F.GEN", big);
    write_input("A.GEN", sample_in);
    ASSERT_EQ(::mkfifo((dir / "F.ASM").c_str(), 0600), 0);
    std::string first;
    std::thread reader([&] {
        // Opening blocks until decrush opens the FIFO for writing.
        const int fd = ::open((dir / "F.ASM").c_str(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        if (fd >= 0 && ::read(fd, &byte, 1) == 1)
            first = byte;
        ::close(fd);
    });
    const outcome o = run({"F.GEN", "A.GEN"});
    // Should decrush never open the FIFO, this lets the reader go.
    const int release = ::open((dir / "F.ASM").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    reader.join();
    if (release >= 0)
        ::close(release);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't write output file `F.ASM'\n");
    EXPECT_EQ(first, "a");
    EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
}

// A non-blocking standard output that fills up is waited for, not dropped.
TEST_F(Driver, NoMessageIsLostOnANonBlockingStandardOutput)
{
    std::vector<std::string> args;
    std::string expected;
    // Far more than a pipe holds.
    for (int i = 0; i < 5000; ++i) {
        args.push_back("MISSING" + std::to_string(i) + ".GEN");
        expected += "can't open input file `" + args.back() + "'\n";
    }
    const outcome o = run(args, {.stdout_to = stdout_kind::slow_nonblocking_pipe});
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out.size(), expected.size());
    EXPECT_TRUE(o.out == expected);
}

} // namespace
