// The driver on every system: usage, conversion, names, failures, and the
// inputs that no output may be opened over.
#include "driver.hpp"
#include "platform/files.hpp"

namespace {

TEST_F(Driver, NoArgumentsPrintsUsage)
{
    const outcome o = run({});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, lines(usage_text));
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
    write_input("B.GEN", other_in);
    const outcome o = run({"A.GEN", "NOSUCH.GEN", "B.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, lines("can't open input file `NOSUCH.GEN'\n"));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir / "A.ASM"), sample_out);
    EXPECT_EQ(read_file(dir / "B.ASM"), other_out);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ASM", "A.GEN", "B.ASM", "B.GEN"}));
}

TEST_F(Driver, OptionsAreFileNames)
{
    const outcome o = run({"-h", "--help", "-", "/?", "*.GEN"});
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.out, lines("can't open input file `-h'\n"
                           "can't open input file `--help'\n"
                           "can't open input file `-'\n"
                           "can't open input file `/?'\n"
                           "can't open input file `*.GEN'\n"));
    EXPECT_TRUE(names().empty());
}

TEST_F(Driver, OutputNameEndsAtTheFirstDotOfTheWholeArgument)
{
    struct naming {
        const char *arg;
        const char *output;
    };
    const naming cases[] = {
        {"PROG.GEN", "PROG.ASM"},
        {"NODOT", "NODOT.ASM"},
        {"TRAIL.", "TRAIL.ASM"},
        {"lower.gen", "lower.ASM"},
        {"TWO.V1.GEN", "TWO.ASM"},
        {"./DOTSLASH.GEN", ".ASM"},
        {"sub.d/INNER.GEN", "sub.ASM"},
#if defined(_WIN32)
        {".\\BACKSLASH.GEN", ".ASM"},
        {"sub.d\\WINDOWS.GEN", "sub.ASM"},
#else
        // Backslashes and colons are ordinary name characters here, so the
        // DOS spellings stand as single file names.
        {"A:DRIVE.GEN", "A:DRIVE.ASM"},
        {"D:\\SRC.OLD\\PROG.GEN", "D:\\SRC.ASM"},
#endif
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
    write_input("PROG.SRC", other_in);
    const outcome o = run({"PROG.GEN", "PROG.SRC"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "PROG.ASM"), other_out);
}

TEST_F(Driver, DirectoryAsInputCannotBeOpened)
{
    fs::create_directory(dir / "DIR.GEN");
    const outcome o = run({"DIR.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, lines("can't open input file `DIR.GEN'\n"));
    EXPECT_EQ(names(), std::vector<std::string>{"DIR.GEN"});
}

// A later argument that is a folder is no input to protect: the output of
// that name is refused as it would be alone.
TEST_F(Driver, LaterFolderIsNoInput)
{
    write_input("D.GEN", sample_in);
    fs::create_directory(dir / "D.ASM");
    const outcome o = run({"D.GEN", "D.ASM"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, lines("can't open output file `D.ASM'\ncan't open input file `D.ASM'\n"));
}

// A directory of the output's name cannot be opened for writing, even by root.
TEST_F(Driver, DirectoryInTheWayOfTheOutputIsReported)
{
    write_input("PROG.GEN", sample_in);
    fs::create_directory(dir / "PROG.ASM");
    write_input("PROG.ASM/keep", "kept");
    const outcome o = run({"PROG.GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, lines("can't open output file `PROG.ASM'\n"));
    EXPECT_EQ(names(), (std::vector<std::string>{"PROG.ASM", "PROG.GEN"}));
}

TEST_F(Driver, OutputThatIsTheInputIsNeverEmptied)
{
    write_input("SAME.ASM", sample_in);
    write_input("HARD.GEN", sample_in);
    fs::create_hard_link(dir / "HARD.GEN", dir / "HARD.ASM");
    write_input("GOOD.GEN", sample_in);

    const outcome o = run({"SAME.ASM", "HARD.GEN", "GOOD.GEN"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, lines("can't overwrite input file `SAME.ASM'\n"
                           "can't overwrite input file `HARD.ASM'\n"));
    EXPECT_EQ(read_file(dir / "GOOD.ASM"), sample_out);
    EXPECT_EQ(names(), (std::vector<std::string>{"GOOD.ASM", "GOOD.GEN", "HARD.ASM", "HARD.GEN",
                                                 "SAME.ASM"}));
}

// No output is opened over a file that the same argument, or a later one,
// names as its input, by any name or link; earlier inputs have had their
// turn and may be replaced.
TEST_F(Driver, NoOutputEmptiesAnInputStillToCome)
{
    const std::vector<folder_case> cases = {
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
        // K is read again in the last turn: B.ASM, the same file, is kept
        // until then, not only until K's first turn.
        {"an input named twice is kept until its last turn",
         {{entry::file, "K", sample_in},
          {entry::file, "B.X", other_in},
          {entry::hard_link, "B.ASM", "K"}},
         {"K", "B.X", "K"},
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
    run_cases(cases);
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
        EXPECT_EQ(o.out, lines(expected));
    }
}

// The bound counts characters, not the bytes of their UTF-8 form: a path
// of "é", two bytes each, in folders so that no component passes the file
// system's own bound.
TEST_F(Driver, OutputNamesAreBoundedAt255CharactersOfAnyScript)
{
    const std::string e100 = [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "é";
        return s;
    }();
    fs::create_directories(at(e100 + "/" + e100));
    // 100 + 1 + 100 + 1 + n + ".ASM": 255 characters with n = 49.
    std::string fits = e100 + "/" + e100 + "/";
    std::string too_long = fits;
    for (int i = 0; i < 49; ++i)
        fits += "é";
    for (int i = 0; i < 50; ++i)
        too_long += "ё";
    write_input(fits + ".GEN", sample_in);
    write_input(too_long + ".GEN", sample_in);
    const outcome o = run({fits + ".GEN", too_long + ".GEN"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, lines("can't open output file `" + too_long + ".ASM'\n"));
    EXPECT_EQ(read_file(at(fits + ".ASM")), sample_out);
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
    EXPECT_EQ(o.out, lines("can't open output file `" + std::string(252, 'g') + ".ASM'\n"));
    EXPECT_EQ(read_file(dir / (std::string(251, 'f') + ".ASM")), sample_out);
    EXPECT_EQ(names().size(), 3U);
}

} // namespace
