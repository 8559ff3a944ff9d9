// The driver in what only POSIX systems have: symbolic links, devices
// that fail, permissions that root bypasses, signals, pipes and FIFOs.
#include <cstring>
#include <thread>

#include "driver.hpp"
#include "platform/files.hpp"

namespace {

TEST_F(PosixDriver, SymbolicLinksLeadToTheInput)
{
    const std::vector<folder_case> cases = {
        {"its own input",
         {{entry::file, "SOFT.GEN", sample_in}, {entry::symlink, "SOFT.ASM", "SOFT.GEN"}},
         {"SOFT.GEN"},
         "can't overwrite input file `SOFT.ASM'\n",
         1,
         {}},
        {"a later input",
         {{entry::file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::symlink, "B.ASM", "K"}},
         {"B.X", "K"},
         "can't overwrite input file `B.ASM'\n",
         1,
         {{"K.ASM", sample_out}}},
        {"an input named twice, until its last turn",
         {{entry::file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::symlink, "B.ASM", "K"}},
         {"K", "B.X", "K"},
         "can't overwrite input file `B.ASM'\n",
         1,
         {{"K.ASM", sample_out}}},
    };
    run_cases(cases);
    // The links are left as they were.
    EXPECT_TRUE(fs::is_symlink(root / "case1" / "SOFT.ASM"));
    EXPECT_TRUE(fs::is_symlink(root / "case2" / "B.ASM"));
    EXPECT_TRUE(fs::is_symlink(root / "case3" / "B.ASM"));
}

TEST_F(PosixDriver, WriteFailureIsReported)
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

#if defined(DECRUSH_SHIM)
constexpr const char *shim = DECRUSH_SHIM;
#else
constexpr const char *shim = nullptr;
#endif

// The name of an output changes between its look-up and its open (a link
// made or swapped in, as a race would): the file actually opened is checked
// again, and a later input is never written over.
TEST_F(PosixDriver, OutputIsCheckedAgainOnceOpened)
{
    if (shim == nullptr)
        GTEST_SKIP() << "needs the preloaded shim, built for Linux without the sanitizers";
    const struct {
        const char *what;
        // B.ASM before the run, or none.
        const char *before;
    } cases[] = {
        {"a new name made a link to the later input", nullptr},
        {"an existing output swapped for a link to it", "last run's text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        write_input("K", sample_in);
        write_input("B.X", other_in);
        if (c.before != nullptr)
            write_file(at("B.ASM"), c.before);
        const outcome o =
            run({"B.X", "K"},
                {.environment = {std::string("LD_PRELOAD=") + shim, "DECRUSH_SHIM_SWAP=B.ASM=K"}});
        EXPECT_EQ(o.out, "can't overwrite input file `B.ASM'\n");
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(fs::is_symlink(at("B.ASM")));
        EXPECT_EQ(read_file(at("K.ASM")), sample_out);
    }
}

// A close that fails is reported and counted, and the next argument is
// still converted: an output's, which loses converted text, and an
// input's, which the system may report as a failed read.
TEST_F(PosixDriver, FailedCloseIsReported)
{
    if (shim == nullptr)
        GTEST_SKIP() << "needs the preloaded shim, built for Linux without the sanitizers";
    const struct {
        const char *failing;
        const char *out;
    } cases[] = {
        {"A.ASM", "can't write output file `A.ASM'\n"},
        {"A.GEN", "can't read input file `A.GEN'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        next_case();
        write_input("A.GEN", sample_in);
        write_input("B.GEN", other_in);
        const outcome o =
            run({"A.GEN", "B.GEN"},
                {.environment = {std::string("LD_PRELOAD=") + shim,
                                 std::string("DECRUSH_SHIM_FAIL_CLOSE=") + c.failing}});
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(read_file(at("B.ASM")), other_out);
    }
}

// An input cut while it is read, after its first block, is told as a read
// that failed, counted, and what was read of it is converted and kept; an
// input that grows while it is read is converted to its new end, silently.
TEST_F(PosixDriver, InputChangedWhileReadIsToldWhenCut)
{
    if (shim == nullptr)
        GTEST_SKIP() << "needs the preloaded shim, built for Linux without the sanitizers";
    constexpr std::size_t mib = std::size_t{1024} * 1024;
    const struct {
        const char *what;
        std::size_t after;
        const char *out;
        int status;
    } cases[] = {
        {"cut within its second block", mib + mib / 2, "can't read input file `S.GEN'\n", 1},
        {"cut to the end of its first block", mib, "can't read input file `S.GEN'\n", 1},
        {"grown", 4 * mib + 3, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        // Plain letters convert to themselves.
        write_file(at("S.GEN"), std::string(3 * mib, 'a'));
        write_input("NEXT.GEN", sample_in);
        const outcome o =
            run({"S.GEN", "NEXT.GEN"},
                {.environment = {std::string("LD_PRELOAD=") + shim,
                                 "DECRUSH_SHIM_RESIZE=S.GEN=" + std::to_string(c.after)}});
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        ASSERT_EQ(fs::file_size(at("S.GEN")), c.after);
        EXPECT_TRUE(read_file(at("S.ASM")) == std::string(c.after, 'a'))
            << "S.ASM holds " << fs::file_size(at("S.ASM")) << " bytes";
        EXPECT_EQ(read_file(at("NEXT.ASM")), sample_out);
    }
}

// The first read of one's own /proc/self/mem fails: address 0 is not mapped.
TEST_F(PosixDriver, ReadFailureIsReported)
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

// Names reach the messages and the file system as they are: no format, no
// quoting, no change of encoding.
TEST_F(PosixDriver, NamesArePrintedVerbatim)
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
TEST_F(PosixDriver, PermissionDeniedIsReported)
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
    if (const std::string why = why_not_unprivileged(); !why.empty())
        GTEST_SKIP() << why << ": permission failures cannot be produced here";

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

// A protected file is refused by its identity before it is opened for
// writing: a read-only input is refused as the input it is, not as an
// output that cannot be opened.
TEST_F(PosixDriver, ReadOnlyInputIsRefusedAsTheInput)
{
    const std::vector<folder_case> cases = {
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
    if (const std::string why = why_not_unprivileged(); !why.empty())
        GTEST_SKIP() << why << ": a read-only file cannot be produced here";
    run_cases(cases, {.as_user = true});
}

// Whoever watches the input sees it read, never written.
TEST_F(PosixDriver, ProtectedInputIsNeverOpenedForWriting)
{
    write_input("A.ASM", sample_in);
    const int watch = support::watch_writes(dir / "A.ASM");
    ASSERT_GE(watch, 0);
    const outcome o = run({"A.ASM"});
    EXPECT_EQ(o.out, "can't overwrite input file `A.ASM'\n");
    EXPECT_FALSE(support::was_written(watch)) << "A.ASM was opened for writing";
}

// A write that would raise SIGPIPE or SIGXFSZ fails instead: the failure is
// reported where it can be, and every later argument is tried.
TEST_F(PosixDriver, NoSignalEndsTheRun)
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
    ASSERT_TRUE(support::make_fifo(dir / "F.ASM"));
    std::string first;
    // The reader waits until decrush opens the FIFO for writing.
    std::thread reader([&] { first = support::read_one_byte(dir / "F.ASM"); });
    const outcome o = run({"F.GEN", "A.GEN"});
    // Should decrush never open the FIFO, this lets the reader go.
    support::release_fifo(dir / "F.ASM");
    reader.join();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't write output file `F.ASM'\n");
    EXPECT_EQ(first, "a");
    EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
}

// A non-blocking standard output that fills up is waited for, not dropped.
TEST_F(PosixDriver, NoMessageIsLostOnANonBlockingStandardOutput)
{
    std::vector<std::string> args;
    std::string expected;
    // Far more than a pipe holds.
    for (int i = 0; i < 5000; ++i) {
        args.push_back("MISSING" + std::to_string(i) + ".GEN");
        expected += "can't open input file `" + args.back() + "'\n";
    }
    const outcome o = run(args, {.stdout_to = stdout_kind::slow_nonblocking_pipe});
    EXPECT_TRUE(o.pipe_was_full) << "the program ended before its standard output was full";
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out.size(), expected.size());
    EXPECT_TRUE(o.out == expected);
}

} // namespace

namespace {

// A later argument that is a socket is no input to protect: the output of
// that name is refused as it would be alone.
TEST_F(PosixDriver, LaterSocketIsNoInput)
{
    write_input("S.GEN", sample_in);
    ASSERT_TRUE(support::make_socket(dir / "S.ASM"));
    const outcome o = run({"S.GEN", "S.ASM"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "can't open output file `S.ASM'\ncan't open input file `S.ASM'\n");
    EXPECT_TRUE(fs::is_socket(dir / "S.ASM"));
}

// Two device nodes for one device are one file: an output that is another
// node of a later input's device is refused. The device is the one of
// /dev/null, which no write can harm.
TEST_F(PosixDriver, TwoNodesForOneDeviceAreOneFile)
{
    int error = 0;
    write_input("A.GEN", sample_in);
    if (!support::make_character_device(dir / "A.ASM", 1, 3, error) ||
        !support::make_character_device(dir / "N", 1, 3, error))
        GTEST_SKIP() << "cannot make device nodes here (only root may): " << std::strerror(error);
    const outcome o = run({"A.GEN", "N"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "can't overwrite input file `A.ASM'\n");
    EXPECT_TRUE(fs::is_character_file(dir / "A.ASM"));
    EXPECT_EQ(read_file(dir / "N.ASM"), "");
}

} // namespace

// One file met through two mounts of its file system (an overlay over the
// folder that holds it) has one inode, size and time of change but another
// device; it is one file all the same, and a later input is never written
// over through the other mount.
TEST_F(PosixDriver, OneFileThroughTwoMountsIsOneFile)
{
    const fs::path lower = root / "lower";
    const fs::path merged = root / "merged";
    for (const fs::path &p : {lower, root / "upper", root / "ovwork", merged})
        fs::create_directory(p);
    for (const char *b : {"B1.GEN", "B2.GEN", "B3.GEN"})
        write_input_at(lower / b, other_in);
    const std::string why = support::mount_overlay(lower, root / "upper", root / "ovwork", merged);
    if (!why.empty())
        GTEST_SKIP() << why;
    struct mounted {
        fs::path at;
        ~mounted() { support::unmount(at); }
    } const overlay{merged};
    // The later input is named from the case's folder, through links to the
    // two folders there: a path from the root would have its output cut at
    // a dot in the root's own path (one in TMPDIR), outside the scratch.
    const struct {
        const char *what;
        bool hard_link;
        fs::path linked;
        const char *later;
        fs::path later_output;
    } cases[] = {
        {"a link to the file, the later input through the overlay", false, lower / "B1.GEN",
         "merged/B1.GEN", merged / "B1.ASM"},
        {"a link into the overlay, the later input the file itself", false, merged / "B2.GEN",
         "lower/B2.GEN", lower / "B2.ASM"},
        {"a hard link beside the file, the later input through the overlay", true, lower / "B3.GEN",
         "merged/B3.GEN", merged / "B3.ASM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        fs::create_directory_symlink(lower, at("lower"));
        fs::create_directory_symlink(merged, at("merged"));
        write_input("A.GEN", sample_in);
        if (c.hard_link)
            fs::create_hard_link(c.linked, at("A.ASM"));
        else
            fs::create_symlink(c.linked, at("A.ASM"));
        const outcome o = run({"A.GEN", c.later});
        EXPECT_EQ(o.out, "can't overwrite input file `A.ASM'\n");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(read_file(c.later_output), other_out);
    }
}

namespace {

// A folder f under ROOT and a FUSE view fv of it (bindfs), mounted for the
// length of a test; WHY says why not, when it cannot be mounted.
struct view_mount {
    fs::path folder;
    fs::path at;
    std::string why;
    explicit view_mount(const fs::path &root) : folder(root / "f"), at(root / "fv")
    {
        fs::create_directory(folder);
        fs::create_directory(at);
        why = support::mount_view(folder, at);
    }
    ~view_mount()
    {
        if (why.empty())
            support::unmount(at);
    }
    view_mount(const view_mount &) = delete;
    view_mount &operator=(const view_mount &) = delete;
};

} // namespace

// A FUSE view of a folder shows its files under their own inodes, but may
// show a size and time older than theirs: a file saved through its own
// path just before the run is still one file with itself seen through the
// view, and no output is written over it, whichever name the output and
// the later input take. The runs start in the scratch folder and name f
// and fv, so that no dot above them ends an output name early.
TEST_F(PosixDriver, OneFileThroughAFuseViewIsOneFile)
{
    const view_mount mounted(root);
    if (!mounted.why.empty())
        GTEST_SKIP() << mounted.why;
    const fs::path &folder = mounted.folder;
    const fs::path &view = mounted.at;
    const struct {
        const char *what;
        // The folder of the first argument, and of the later input.
        const char *first;
        const char *later;
    } cases[] = {
        {"the later input through the view", "f", "fv"},
        {"the output through the view", "fv", "f"},
    };
    dir = root;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"P.GEN", "P.ASM"})
            fs::remove(folder / name);
        write_file(folder / "P.GEN", sample_in);
        write_file(folder / "P.ASM", "PRECIOUS\r\n");
        // The view learns the file's size and time, which it then keeps.
        ASSERT_EQ(read_file(view / "P.ASM"), "PRECIOUS\r\n");
        ASSERT_EQ(fs::file_size(view / "P.ASM"), 10U);
        write_input_at(folder / "P.ASM", "PRECIOUS\r\nEDITED\r\n");
        ASSERT_EQ(fs::file_size(view / "P.ASM"), 10U) << "the view showed the new size at once";
        const std::string first = std::string(c.first) + "/P.GEN";
        const std::string later = std::string(c.later) + "/P.ASM";
        const outcome o = run({first, later});
        EXPECT_EQ(o.out, "can't overwrite input file `" + std::string(c.first) +
                             "/P.ASM'\n"
                             "can't overwrite input file `" +
                             later + "'\n");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(read_file(folder / "P.ASM"), "PRECIOUS\r\nEDITED\r\n");
    }
}

// A later input that another process changes while an earlier argument is
// converted, seen through a FUSE view at the start of the run, is not
// written over through its own path.
TEST_F(PosixDriver, LaterInputChangedDuringTheRunIsNotWrittenOver)
{
    const view_mount mounted(root);
    if (!mounted.why.empty())
        GTEST_SKIP() << mounted.why;
    const fs::path &folder = mounted.folder;
    ASSERT_TRUE(support::make_fifo(folder / "X.GEN"));
    write_input_at(folder / "P.GEN", sample_in);
    write_file(folder / "P.ASM", "PRECIOUS\r\n");
    dir = root;
    // The FIFO opens once the run has looked up its inputs and reaches its
    // first argument; the later input is appended to then, and the next
    // argument, whose output it is, waits for the FIFO's end.
    std::thread writer([&] {
        support::write_fifo(folder / "X.GEN", other_in,
                            [&] { write_input_at(folder / "P.ASM", "PRECIOUS\r\nEDITED\r\n"); });
    });
    const outcome o = run({"f/X.GEN", "f/P.GEN", "fv/P.ASM"});
    support::release_fifo_writer(folder / "X.GEN", writer);
    EXPECT_EQ(o.out, "can't overwrite input file `f/P.ASM'\n"
                     "can't overwrite input file `fv/P.ASM'\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(read_file(folder / "X.ASM"), other_out);
    EXPECT_EQ(read_file(folder / "P.ASM"), "PRECIOUS\r\nEDITED\r\n");
}

// One inode number on two file systems is two files, each remembered: an
// earlier input's inode on another file system does not hide a later input
// that has it too.
TEST_F(PosixDriver, OneInodeOnTwoFileSystemsIsTwoFiles)
{
    const fs::path a = dir / "fsA";
    const fs::path b = dir / "fsB";
    fs::create_directory(a);
    fs::create_directory(b);
    for (const fs::path &at : {a, b}) {
        const std::string why = support::mount_tmpfs(at);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    struct mounted {
        fs::path a, b;
        ~mounted()
        {
            support::unmount(a);
            support::unmount(b);
        }
    } const tmpfs{a, b};
    // A new tmpfs numbers its inodes in the order its files are made. The
    // inputs are checked here, while they are mounted.
    write_file(a / "Y", "");
    write_file(a / "Z.GEN", sample_in);
    write_file(b / "A.GEN", other_in);
    write_file(b / "A.ASM", "KEEP ME");
    const auto z = platform::identify((a / "Z.GEN").string());
    const auto keep = platform::identify((b / "A.ASM").string());
    ASSERT_TRUE(z && keep);
    if (z->index != keep->index || z->volume == keep->volume)
        GTEST_SKIP() << "this tmpfs gave Z.GEN and A.ASM inodes " << z->index << " and "
                     << keep->index;
    const outcome o = run({"fsA/Z.GEN", "fsB/A.GEN", "fsB/A.ASM"});
    EXPECT_EQ(o.out, "can't overwrite input file `fsB/A.ASM'\n"
                     "can't overwrite input file `fsB/A.ASM'\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(read_file(a / "Z.ASM"), sample_out);
    EXPECT_EQ(read_file(b / "A.ASM"), "KEEP ME");
    EXPECT_EQ(read_file(a / "Z.GEN"), sample_in);
    EXPECT_EQ(read_file(b / "A.GEN"), other_in);
}
