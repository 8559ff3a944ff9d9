// The driver on Windows, started with exact command lines: the program's
// own splitting and expansion of them, names in any script, and a file
// system that ignores letter case. Each case's one argument is the command
// line after the program's name, as typed in cmd.exe.
#include "driver.hpp"

#include <iostream>

namespace {

TEST_F(WindowsDriver, SplitsItsCommandLine)
{
    run_cases(
        {
            {"double quotes group, single quotes are plain",
             {{entry::file, "two words.GEN", sample_in}, {entry::file, "O'NEIL.GEN", other_in}},
             {"\"two words.GEN\" O'NEIL.GEN"},
             "",
             0,
             {{"two words.ASM", sample_out}, {"O'NEIL.ASM", other_out}}},
            {"quotes within a word, blanks and tabs between words",
             {{entry::file, "A B.GEN", sample_in}, {entry::file, "C.GEN", other_in}},
             {"A\" \"B.GEN \t C.GEN"},
             "",
             0,
             {{"A B.ASM", sample_out}, {"C.ASM", other_out}}},
            {"an empty quoted word is a name",
             {},
             {"\"\" 'x y'"},
             "can't open input file `'\ncan't open input file `'x'\ncan't open input file `y''\n",
             3,
             {}},
        },
        {}, given::typed);
}

// The program's name starts at the first character of the command line.
TEST_F(WindowsDriver, SplitsItsCommandLineFromTheFirstCharacter)
{
    run_cases(
        {
            {"a blank first: an empty name, then A.GEN",
             {{entry::file, "A.GEN", sample_in}},
             {" A.GEN"},
             "",
             0,
             {{"A.ASM", sample_out}}},
            {"blanks first: the name an argument",
             {{entry::file, "A.GEN", sample_in}},
             {"  decrush.exe A.GEN"},
             "can't open input file `decrush.exe'\n",
             1,
             {{"A.ASM", sample_out}}},
            {"blanks alone", {}, {"  \t "}, usage_text, 1, {}},
            {"an empty line", {}, {""}, usage_text, 1, {}},
            {"the name alone", {}, {"decrush.exe"}, usage_text, 1, {}},
        },
        {}, given::exact);
}

// No file name holds a line end: CR and LF end words on the command line,
// as in a response file, the program's name too.
TEST_F(WindowsDriver, LineEndsSplitItsCommandLine)
{
    const std::vector<entry> folder = {{entry::file, "A.GEN", sample_in},
                                       {entry::file, "B.GEN", other_in}};
    const std::map<std::string, std::string> both = {{"A.ASM", sample_out}, {"B.ASM", other_out}};
    run_cases(
        {
            {"LF", folder, {"decrush.exe A.GEN\nB.GEN"}, "", 0, both},
            {"CR LF", folder, {"decrush.exe A.GEN\r\nB.GEN\r\n"}, "", 0, both},
            {"CR", folder, {"decrush.exe A.GEN\rB.GEN"}, "", 0, both},
            {"within quotes", folder, {"decrush.exe \"A.GEN\nB.GEN\""}, "", 0, both},
            {"after the program's name", folder, {"decrush.exe\nA.GEN B.GEN"}, "", 0, both},
        },
        {}, given::exact);
}

TEST_F(WindowsDriver, ExpandsWildcards)
{
    const std::vector<entry> folder = {
        {entry::file, "A.GEN", sample_in},    {entry::file, "B.GEN", other_in},
        {entry::file, "C.SRC", sample_in},    {entry::folder, "SUB", ""},
        {entry::file, "SUB/X.GEN", other_in},
    };
    run_cases(
        {
            {"*", folder, {"*.GEN"}, "", 0, {{"A.ASM", sample_out}, {"B.ASM", other_out}}},
            {"?, in any letter case", folder, {"?.gen"}, "", 0, {{"B.ASM", other_out}}},
            {"a set, negated", folder, {"[!a]*.GEN"}, "", 0, {{"B.ASM", other_out}}},
            {"a range", folder, {"[a-b].GEN"}, "", 0, {{"A.ASM", sample_out}}},
            {"the folder kept as typed", folder, {"sub\\*.GEN"}, "", 0, {{"SUB/X.ASM", other_out}}},
            {"no match, as typed", folder, {"*.NONE"}, "can't open input file `*.NONE'\n", 1, {}},
            {"quoted, as typed", folder, {"\"*.GEN\""}, "can't open input file `*.GEN'\n", 1, {}},
            {"every name, with a dot or without",
             {{entry::file, "A.GEN", sample_in}, {entry::file, "NODOT", other_in}},
             {"*.*"},
             "",
             0,
             {{"A.ASM", sample_out}, {"NODOT.ASM", other_out}}},
            {"the names without a dot",
             {{entry::file, "A.GEN", sample_in}, {entry::file, "NODOT", other_in}},
             {"*."},
             "",
             0,
             {{"NODOT.ASM", other_out}}},
            // "_" and "^" lie between "@" and "b": as folders they would
            // be reported if they matched.
            {"a range's bounds as given",
             {{entry::file, "A.GEN", sample_in},
              {entry::file, "b.GEN", other_in},
              {entry::folder, "_.GEN", ""},
              {entry::folder, "^.GEN", ""}},
             {"[@-B].GEN"},
             "",
             0,
             {{"A.ASM", sample_out}, {"b.ASM", other_out}}},
            {"a quoted folder with a blank in its name",
             {{entry::folder, "MY DIR", ""}, {entry::file, "MY DIR/M.GEN", sample_in}},
             {"\"MY DIR\"\\*.GEN"},
             "",
             0,
             {{"MY DIR/M.ASM", sample_out}}},
            // Folders are names that match too, and cannot be opened: their
            // messages show the order, by bytes and not by the locale.
            {"ascending byte order",
             {{entry::folder, "b1.DIR", ""},
              {entry::folder, "B2.DIR", ""},
              {entry::folder, "a3.DIR", ""}},
             {"*.DIR"},
             "can't open input file `B2.DIR'\ncan't open input file `a3.DIR'\n"
             "can't open input file `b1.DIR'\n",
             3,
             {}},
        },
        {}, given::typed);
}

// A name that a pattern lists is opened as it was listed: the system's
// path rules would drop a trailing blank or dot and open another file, or
// none.
TEST_F(WindowsDriver, ListedNamesOpenThatVeryFile)
{
    run_cases(
        {
            {"a trailing blank, beside the name without it",
             {{entry::file, "T.GEN", sample_in}, {entry::exact_file, "T.GEN ", other_in}},
             {"T*"},
             "",
             0,
             {{"T.ASM", other_out}}},
            {"a trailing dot",
             {{entry::exact_file, "U.GEN.", other_in}},
             {"U*"},
             "",
             0,
             {{"U.ASM", other_out}}},
            {"shown as listed when it cannot be converted",
             {{entry::exact_folder, "D.GEN ", ""}, {entry::file, "D.GEN", sample_in}},
             {"D*"},
             "can't open input file `D.GEN '\n",
             1,
             {{"D.ASM", sample_out}}},
        },
        {}, given::typed);
}

TEST_F(WindowsDriver, ReadsResponseFiles)
{
    const std::vector<entry> folder = {
        {entry::file, "A.GEN", sample_in},
        {entry::file, "B C.GEN", other_in},
        {entry::file, "LIST", "A.GEN\r\n\"B C.GEN\"\r\n"},
        {entry::file, "SELF", "A.GEN @SELF"},
    };
    run_cases(
        {
            {"found", folder, {"@LIST"}, "", 0, {{"A.ASM", sample_out}, {"B C.ASM", other_out}}},
            {"missing", folder, {"@NOLIST"}, "can't open input file `@NOLIST'\n", 1, {}},
            {"empty, leaving no names: the usage text",
             {{entry::file, "EMPTY", ""}},
             {"@EMPTY"},
             usage_text,
             1,
             {}},
            {"quoted, as typed", folder, {"\"@LIST\""}, "can't open input file `@LIST'\n", 1, {}},
            {"naming itself: read once",
             folder,
             {"@SELF"},
             "can't open input file `@SELF'\n",
             1,
             {{"A.ASM", sample_out}}},
            {"naming itself four times: read once",
             {{entry::file, "A.GEN", sample_in}, {entry::file, "L", "@L @L @L @L A.GEN"}},
             {"@L"},
             "can't open input file `@L'\ncan't open input file `@L'\n"
             "can't open input file `@L'\ncan't open input file `@L'\n",
             4,
             {{"A.ASM", sample_out}}},
            {"a quote left open ends with its line",
             {{entry::file, "A.GEN", sample_in},
              {entry::file, "B.GEN", other_in},
              {entry::file, "Q", "\"MY P.GEN\nA.GEN\nB.GEN\n"}},
             {"@Q"},
             "can't open input file `MY P.GEN'\n",
             1,
             {{"A.ASM", sample_out}, {"B.ASM", other_out}}},
            {"UTF-16, big-endian",
             {{entry::file, "\xC3\xA9.GEN", sample_in},
              {entry::file, "BE", std::string("\xFE\xFF\0\xE9\0.\0G\0E\0N", 12)}},
             {"@BE"},
             "",
             0,
             {{"\xC3\xA9.ASM", sample_out}}},
            // The overlong form of a dot is no dot: no X.GEN.ASM is made.
            {"invalid UTF-8 is never another character",
             {{entry::file, "X.GEN", sample_in}, {entry::file, "R", "X\xC0\xAEGEN"}},
             {"@R"},
             "can't open input file `X\xEF\xBF\xBD\xEF\xBF\xBDGEN'\n",
             1,
             {}},
        },
        {}, given::typed);
}

// No name holds a NUL: a word of a response file that holds one names no
// file, and neither the name before the NUL nor a response file of that
// name is read.
TEST_F(WindowsDriver, AWordHoldingANulNamesNoFile)
{
    using namespace std::string_literals;
    write_input("A.GEN", sample_in);
    write_input("B.GEN", other_in);
    write_input("L", "B.GEN");
    write_input("R", "A.GEN\0B.GEN\r\n@L\0X\r\n"s);
    const outcome o = run_line("@R");
    EXPECT_EQ(o.out, lines("can't open input file `A.GEN\0B.GEN'\n"
                           "can't open input file `@L\0X'\n"s));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.GEN", "B.GEN", "L", "R"}));
}

TEST_F(WindowsDriver, NamesInAnyScript)
{
    run_cases(
        {
            {"converted, and reported in UTF-8",
             {{entry::file, "ПРОГРАММА.GEN", sample_in},
              {entry::file, "日本語.GEN", other_in},
              {entry::file, "été.GEN", sample_in},
              {entry::file, "Ελλάδα.GEN", other_in}},
             {"ПРОГРАММА.GEN 日本語.GEN été.GEN Ελλάδα.GEN Ωμέγα.GEN"},
             "can't open input file `Ωμέγα.GEN'\n",
             1,
             {{"ПРОГРАММА.ASM", sample_out},
              {"日本語.ASM", other_out},
              {"été.ASM", sample_out},
              {"Ελλάδα.ASM", other_out}}},
            {"matched by patterns in any letter case",
             {{entry::file, "ПРОГ.GEN", sample_in}},
             {"прог.*"},
             "",
             0,
             {{"ПРОГ.ASM", sample_out}}},
            {"letter case of every script, as the system has it",
             {{entry::file, "ҐРУНТ.GEN", sample_in},
              {entry::file, "ΆΛΦΑ.GEN", other_in},
              {entry::file, "ȘARPE.GEN", sample_in},
              {entry::file, "ԱՐԱՄ.GEN", other_in}},
             {"ґ* ά* ș* ա*"},
             "",
             0,
             {{"ҐРУНТ.ASM", sample_out},
              {"ΆΛΦΑ.ASM", other_out},
              {"ȘARPE.ASM", sample_out},
              {"ԱՐԱՄ.ASM", other_out}}},
            // Every message shows valid UTF-8. (Wine keeps names in UTF-8 on
            // a Unix file system, so it can make no file with a lone
            // surrogate in its name, and opening one again is not tried.)
            {"a lone surrogate, shown as U+FFFD",
             {},
             {"MISSING\xED\xA0\x80.GEN"},
             "can't open input file `MISSING\xEF\xBF\xBD.GEN'\n",
             1,
             {}},
        },
        {}, given::typed);
}

// The file system ignores letter case, so another spelling of a name is
// the same file.
TEST_F(WindowsDriver, OutputInAnotherLetterCaseIsTheInput)
{
    run_cases(
        {
            {"its own input",
             {{entry::file, "prog.asm", sample_in}},
             {"prog.asm"},
             "can't overwrite input file `prog.ASM'\n",
             1,
             {}},
            {"a later input",
             {{entry::file, "A.GEN", sample_in}, {entry::file, "a.asm", other_in}},
             {"A.GEN a.asm"},
             "can't overwrite input file `A.ASM'\ncan't overwrite input file `a.ASM'\n",
             2,
             {}},
        },
        {}, given::typed);
}

// A later input is kept however its name is spelt: through the device
// namespace, its NT spelling, or Wine's device of Unix paths, each of
// which leads to the same file; quoted, and typed as it is, where "?" is
// a wildcard. Each spelling that Wine cannot open is said and not tried.
TEST_F(WindowsDriver, LaterInputIsKeptWhateverItsSpelling)
{
    const struct {
        const char *prefix;
        bool forward_slashes;
        bool unix_path;
    } spellings[] = {
        {"\\\\.\\", false, false},
        {"//./", true, false},
        {"\\\\?\\", false, false},
        {"\\??\\", false, false},
        {"\\\\?\\GLOBALROOT\\??\\", false, false},
        {"\\\\.\\GLOBALROOT\\GLOBAL??\\", false, false},
        {"\\\\?\\unix", false, true},
    };
    int tried = 0;
    for (const auto &s : spellings) {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(s.prefix) + (typed ? ", typed" : ", quoted"));
            next_case();
            write_input("A.GEN", sample_in);
            write_input("A.ASM", other_in);
            std::string whole = s.unix_path ? support::unix_name(fs::absolute(at("A.ASM")))
                                            : utf8(fs::absolute(at("A.ASM")).make_preferred());
            if (s.unix_path)
                std::replace(whole.begin(), whole.end(), '/', '\\');
            if (s.forward_slashes)
                std::replace(whole.begin(), whole.end(), '\\', '/');
            const std::string later = s.prefix + whole;
            // A dot before the name's own would give the later input an
            // output outside the scratch folder.
            if (whole.empty() || whole.find('.') != whole.rfind('.') ||
                read_file(support::native(later)) != other_in) {
                std::cout << "not tried: Wine cannot open " << later
                          << ", or a folder in it holds a dot\n";
                continue;
            }
            if (typed && later.find(' ') != std::string::npos)
                continue;
            ++tried;
            const outcome o = typed ? run_line("A.GEN " + later) : run({"A.GEN", later});
            EXPECT_TRUE(o.out.starts_with(lines("can't overwrite input file `A.ASM'\n"))) << o.out;
            // The later input cannot be written over its own name either.
            EXPECT_EQ(o.status, 2) << o.out;
        }
    }
    EXPECT_GT(tried, 0);
}

// One file on two drive letters (Wine shows its C: drive on Z: as well,
// each with a serial number of its own): the same index, size and time of
// change, and so the same file.
TEST_F(WindowsDriver, OneFileOnTwoDrivesIsOneFile)
{
    write_input("A.GEN", sample_in);
    write_input("B.GEN", other_in);
    fs::create_hard_link(at("B.GEN"), at("A.ASM"));
    std::string unix_path = support::unix_name(fs::absolute(at("B.GEN")));
    if (unix_path.empty())
        GTEST_SKIP() << "needs Wine's Z: drive over the Unix root";
    std::replace(unix_path.begin(), unix_path.end(), '/', '\\');
    const std::string later = "Z:" + unix_path;
    if (unix_path.find('.') != unix_path.rfind('.') ||
        read_file(support::native(later)) != other_in)
        GTEST_SKIP() << "Z: does not show " << later << ", or a folder in it holds a dot";
    const outcome o = run({"A.GEN", later});
    EXPECT_EQ(o.out, lines("can't overwrite input file `A.ASM'\n"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(at("B.ASM")), other_out);
}

// A response file that the run read is one of its inputs: no output is
// opened over it.
TEST_F(WindowsDriver, ResponseFilesReadAreKept)
{
    run_cases(
        {
            {"its own name",
             {{entry::file, "A.GEN", sample_in},
              {entry::file, "B.GEN", other_in},
              {entry::file, "A.ASM", "B.GEN"}},
             {"A.GEN @A.ASM"},
             "can't overwrite input file `A.ASM'\n",
             1,
             {{"B.ASM", other_out}}},
            {"another letter case, read by a response file it names",
             {{entry::file, "A.GEN", sample_in},
              {entry::file, "L", "@a.asm"},
              {entry::file, "a.asm", "A.GEN"}},
             {"@L"},
             "can't overwrite input file `A.ASM'\n",
             1,
             {}},
        },
        {}, given::typed);
}

// A name that is a device's in the system's path rules ("NUL", "CON"),
// listed as a real file and read through its "\\?\" form: its output is a
// file beside it too, not the device.
TEST_F(WindowsDriver, ListedDeviceNamesStayFiles)
{
    for (const char *stem : {"NUL", "CON", "COM1", "aux"}) {
        SCOPED_TRACE(stem);
        next_case();
        write_input_at(support::exact(fs::absolute(at(std::string(stem) + ".GEN"))), sample_in);
        const outcome o = run_line(std::string(stem).substr(0, 2) + "*");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(read_file(support::exact(fs::absolute(at(std::string(stem) + ".ASM")))),
                  sample_out);
    }
}

// A device is read and written as it is, as on DOS: NUL gives no bytes,
// and its output NUL.ASM is the null device, not a file.
TEST_F(WindowsDriver, ADeviceIsReadAndWrittenAsItIs)
{
    const outcome o = run({"NUL"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// A name that does not come back from its decoding as it was read (an
// invalid byte of UTF-8 becomes U+FFFD, half a UTF-16 unit is lost) names
// no file, though a file of the decoded name exists.
TEST_F(WindowsDriver, ANameThatDoesNotSurviveItsDecodingNamesNoFile)
{
    using namespace std::string_literals;
    run_cases(
        {
            {"an invalid byte of UTF-8",
             {{entry::file, "X\xEF\xBF\xBD.GEN", sample_in}, {entry::file, "R", "X\xFF.GEN"}},
             {"@R"},
             "can't open input file `X\xEF\xBF\xBD.GEN'\n",
             1,
             {}},
            {"half a unit of UTF-16 at the end",
             {{entry::file, "A.GEN", sample_in},
              {entry::file, "R",
               "\xFF\xFE"
               "A\0.\0G\0E\0N\0\x41"s}},
             {"@R"},
             "can't open input file `A.GEN\xEF\xBF\xBD'\n",
             1,
             {}},
        },
        {}, given::typed);
    for (const std::string &n : names())
        EXPECT_FALSE(n.ends_with(".ASM")) << n;
}

// A pattern after a drive letter and no folder lists the current folder
// of that drive.
TEST_F(WindowsDriver, ExpandsADriveRelativePattern)
{
    const std::string drive = utf8(fs::absolute(dir).root_name());
    ASSERT_EQ(drive.size(), 2U) << drive;
    expect_both_converted(drive + "*.GEN");
}

// A pattern in a folder given by its NT spelling lists that folder.
TEST_F(WindowsDriver, ExpandsAPatternInAnNtSpelling)
{
    const std::string folder = "\\??\\" + utf8(fs::absolute(dir).make_preferred());
    if (folder.find_first_of(". ") != std::string::npos)
        GTEST_SKIP() << folder << " holds a dot or a blank";
    expect_both_converted(folder + "\\*.GEN");
}

// A pattern's letters are compared as the system compares them, a
// character beyond U+FFFF as a whole.
TEST_F(WindowsDriver, PatternsCompareWholeCharacters)
{
    write_input("\xF0\x9F\x98\x80.GEN", sample_in);
    write_input("\xF0\x9F\x98\x83.GEN", other_in);
    write_input("\xE2\x84\xAA.GEN", other_in);
    const outcome o = run_line("\xF0\x9F\x98\x80* k*");
    EXPECT_EQ(o.out, lines("can't open input file `k*'\n"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"\xE2\x84\xAA.GEN", "\xF0\x9F\x98\x80.ASM",
                                                 "\xF0\x9F\x98\x80.GEN", "\xF0\x9F\x98\x83.GEN"}));
}

// A plain path of more than 260 characters, which Windows opens only for a
// program that declares itself long-path aware in its manifest (and where
// long paths are enabled in the system).
TEST_F(WindowsDriver, LongPlainPathConverts)
{
    // A name within the program's own bound of 255, in a folder whose
    // whole path takes it past 260.
    std::string name;
    for (int i = 0; i < 4; ++i) {
        name += std::string(55, static_cast<char>('a' + i));
        fs::create_directory(support::exact(at(name)));
        name += "\\";
    }
    write_input_at(support::exact(at(name + "LONG.GEN")), sample_in);
    name += "LONG.GEN";
    ASSERT_GT(utf8(fs::absolute(at(name))).size(), 260U);
    const outcome o = run({name});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(support::exact(at(name.substr(0, name.size() - 3) + "ASM"))), sample_out);
}

// An output checked again once opened, and a failed close, are tested on
// Linux alone (PosixDriver), with a preloaded shim: Windows offers no way
// to arrange either from outside the program, and the driver's code for
// both is the same on every system.

// Looking up the inputs before the first conversion opens no named pipe:
// a pipe of one instance would lose its only connection, and its data, to
// the look-up, and then could not be opened as the input. Its NT spelling
// is a pipe too.
TEST_F(WindowsDriver, LooksUpNoNamedPipe)
{
    const struct {
        const char *prefix;
        // The output name's start: up to the first dot, or the whole name.
        bool dotted;
    } spellings[] = {{"\\\\.\\pipe\\", true}, {"\\??\\pipe\\", false}};
    for (const auto &s : spellings) {
        SCOPED_TRACE(s.prefix);
        const std::string name = "decrush-" + root.filename().string() + (s.dotted ? "-a" : "-b");
        support::serve_pipe(name, sample_in);
        const std::string pipe = s.prefix + name;
        const outcome o = run({pipe});
        EXPECT_TRUE(support::pipe_served(name));
        // The input was read; its output name is no pipe's.
        EXPECT_EQ(o.out, lines("can't open output file `" +
                               (s.dotted ? std::string("\\\\.ASM") : pipe + ".ASM") + "'\n"));
        EXPECT_EQ(o.status, 1);
    }
}

} // namespace
