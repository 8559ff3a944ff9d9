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
        {}, true);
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
        {}, true);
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
            {"quoted, as typed", folder, {"\"@LIST\""}, "can't open input file `@LIST'\n", 1, {}},
            {"naming itself, ended by the bound on the nesting",
             folder,
             {"@SELF"},
             "can't open input file `@SELF'\n",
             1,
             {{"A.ASM", sample_out}}},
        },
        {}, true);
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
        },
        {}, true);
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
        {}, true);
}

} // namespace
