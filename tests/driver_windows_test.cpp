// The driver on Windows, started with exact command lines: the program's
// own splitting and expansion of them, names in any script, and a file
// system that ignores letter case. Each case's one argument is the command
// line after the program's name, as typed in cmd.exe.
#include "driver.hpp"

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

// Looking up the inputs before the first conversion opens no named pipe:
// a pipe of one instance would lose its only connection, and its data, to
// the look-up, and then could not be opened as the input.
TEST_F(WindowsDriver, LooksUpNoNamedPipe)
{
    const std::string name = "decrush-" + root.filename().string();
    support::serve_pipe(name, sample_in);
    const outcome o = run({"\\\\.\\pipe\\" + name});
    EXPECT_TRUE(support::pipe_served(name));
    // The input was read; the output name, "\\" and ".ASM", is no file's.
    EXPECT_EQ(o.out, lines("can't open output file `\\\\.ASM'\n"));
    EXPECT_EQ(o.status, 1);
}

} // namespace
