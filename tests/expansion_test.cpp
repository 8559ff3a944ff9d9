// The expansion that decrush does for itself on Windows: response files
// and wildcard patterns, in a scratch folder. Plain functions over the
// platform's files and folders, tested on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.hpp"
#include "startup/expansion.hpp"

namespace fs = std::filesystem;

namespace {

using words = std::vector<std::string>;

// Expansion in a scratch folder, which becomes the current folder.
class Expand : public testing::Test {
  protected:
    void SetUp() override
    {
        before = fs::current_path();
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
        fs::create_directories(dir / "SUB");
        fs::create_directories(dir / "MY DIR");
        fs::current_path(dir);
        for (const char *name : {"B.GEN", "A.GEN", "a2.gen", "C.SRC", "SUB/X.GEN", "SUB/Y.GEN",
                                 "été.GEN", "Z.GEN", "MY DIR/M.GEN"})
            touch(name, "");
    }
    void TearDown() override { fs::current_path(before); }
    // NAME is UTF-8, which a narrow string is not taken for on Windows.
    static void touch(const std::string &name, const std::string &text)
    {
        std::ofstream f(path(name), std::ios::binary);
        f << text;
    }
    static fs::path path(const std::string &name)
    {
        return fs::path(std::u8string(name.begin(), name.end()));
    }
    // The names of the arguments; each opens through its own path.
    static words expand(const std::string &line)
    {
        words names;
        for (const startup::argument &a : startup::expand_command_line("decrush " + line).arguments)
            names.push_back(a.name);
        names.erase(names.begin());
        return names;
    }
    const support::scratch_folder scratch;
    fs::path before;
    fs::path dir;
};

TEST_F(Expand, ReplacesPatternsByTheNamesThatMatch)
{
    touch("NODOT", "");
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        // Ascending byte order: capitals before small letters, then the
        // rest of UTF-8; not folded, not the locale's order.
        {"*.GEN", {"A.GEN", "B.GEN", "Z.GEN", "a2.gen", "été.GEN"}},
        {"?.GEN", {"A.GEN", "B.GEN", "Z.GEN"}},
        {"[a-b]*", {"A.GEN", "B.GEN", "a2.gen"}},
        {"[!a-b]*.gen", {"Z.GEN", "été.GEN"}},
        {"É*", {"été.GEN"}},
        // Every name, with a dot or without; the names without one.
        {"*.*",
         {"A.GEN", "B.GEN", "C.SRC", "MY DIR", "NODOT", "SUB", "Z.GEN", "a2.gen", "été.GEN"}},
        {"*.", {"MY DIR", "NODOT", "SUB"}},
        // The folder is kept as typed.
        {"SUB/?.gen", {"SUB/X.GEN", "SUB/Y.GEN"}},
        {"SUB/../SUB/X*", {"SUB/../SUB/X.GEN"}},
#if defined(_WIN32)
        // Backslashes, and folder names in any letter case, as Windows has them.
        {"SUB\\*.GEN", {"SUB\\X.GEN", "SUB\\Y.GEN"}},
        {"sub\\..\\SUB\\X*", {"sub\\..\\SUB\\X.GEN"}},
#endif
        // A wildcard counts where it stood outside quotes.
        {"\"MY DIR\"/*.GEN", {"MY DIR/M.GEN"}},
        {"\"SUB\"/X*", {"SUB/X.GEN"}},
        {"\"A\"?.GEN", {"a2.gen"}},
        {"\"*.GEN\"", {"*.GEN"}},
        {"\"*\".GEN", {"*.GEN"}},
        {"\"?\"*", {"?*"}},
        {"\"[a-b]\"*", {"[a-b]*"}},
        {"\"MY DIR/*.GEN\"", {"MY DIR/*.GEN"}},
        // No match, or no folder: as typed.
        {"*.XYZ", {"*.XYZ"}},
        {"NOWHERE/*.GEN", {"NOWHERE/*.GEN"}},
        // "." and ".." never match.
        {".*", {".*"}},
        // Several patterns, each sorted on its own, in the order given.
        {"C.* A*", {"C.SRC", "A.GEN", "a2.gen"}},
        {"PLAIN.GEN", {"PLAIN.GEN"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

TEST_F(Expand, ReplacesResponseFilesByTheirWords)
{
    touch("LIST", "A.GEN\r\n\"two words.GEN\"\r\n*.SRC\n");
    touch("NESTED", "B.GEN @LIST Z.GEN");
    touch("BOM", "\xEF\xBB\xBF"
                 "A.GEN B.GEN");
    touch("WIDE", std::string("\xFF\xFE"
                              "A\0.\0G\0E\0N\0 \0\xE9\0.\0G\0E\0N\0",
                              24));
    touch("WIDE-BE", std::string("\xFE\xFF"
                                 "\0A\0.\0G\0E\0N\0 \0\xE9\0.\0G\0E\0N",
                                 24));
    touch("UNCLOSED", "\"MY P.GEN\nA.GEN\nB.GEN\n");
    touch("EMPTY", "");
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        {"@LIST", {"A.GEN", "two words.GEN", "C.SRC"}},
        {"@NESTED", {"B.GEN", "A.GEN", "two words.GEN", "C.SRC", "Z.GEN"}},
        {"@MISSING A.GEN", {"@MISSING", "A.GEN"}},
        {"@BOM", {"A.GEN", "B.GEN"}},
        {"@WIDE", {"A.GEN", "\xC3\xA9.GEN"}},
        {"@WIDE-BE", {"A.GEN", "\xC3\xA9.GEN"}},
        {"@EMPTY A.GEN", {"A.GEN"}},
        // A quote left open ends with its line.
        {"@UNCLOSED", {"MY P.GEN", "A.GEN", "B.GEN"}},
        // "@" counts only unquoted at the start of a word.
        {"\"@LIST\"", {"@LIST"}},
        {"\"@\"LIST", {"@LIST"}},
        {"@\"LIST\"", {"A.GEN", "two words.GEN", "C.SRC"}},
        {"@SUB", {"@SUB"}},
        {"@", {"@"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

// A response file that is being read further up is not read again, by any
// name: each case would expand without end, or for hours, otherwise.
TEST_F(Expand, ReadsNoResponseFileWithinItself)
{
    touch("SELF", "A.GEN @SELF");
    touch("L", "@L @L @L @L A.GEN");
    touch("ONE", "B.GEN @TWO");
    touch("TWO", "C.GEN @ONE");
    touch("VIA", "A.GEN @LINK");
    fs::create_hard_link("VIA", "LINK");
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        {"@SELF", {"A.GEN", "@SELF"}},
        {"@SELF @SELF", {"A.GEN", "@SELF", "A.GEN", "@SELF"}},
        {"@L", {"@L", "@L", "@L", "@L", "A.GEN"}},
        {"@ONE", {"B.GEN", "C.GEN", "@ONE"}},
        {"@VIA", {"A.GEN", "@LINK"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

TEST_F(Expand, ReadsAtMost2000ResponseFiles)
{
    // MANY names ONE 2500 times: MANY and 1999 of them are read.
    std::string many;
    for (int i = 0; i < 2500; ++i)
        many += "@ONE\n";
    touch("MANY", many);
    touch("ONE", "A.GEN");
    words expected(1999, "A.GEN");
    expected.insert(expected.end(), 501, "@ONE");
    EXPECT_EQ(expand("@MANY"), expected);

    // Eight files, each naming the next four times: 4^7 files to read
    // without the bound.
    for (int k = 1; k < 8; ++k) {
        std::string next = "@F";
        next.append(std::to_string(k + 1)).append(" ");
        std::string name = "F";
        name.append(std::to_string(k));
        touch(name, next + next + next + next);
    }
    touch("F8", "A.GEN");
    const words deep = expand("@F1");
    const auto converted = std::count(deep.begin(), deep.end(), "A.GEN");
    EXPECT_GT(converted, 1000);
    EXPECT_LT(converted, 2000);
    EXPECT_LT(deep.size(), std::size_t{8000});
}

TEST_F(Expand, ReadsAtMost16MiBOfResponseFiles)
{
    const std::size_t bound = startup::max_response_bytes;
    touch("LIST", "A.GEN");
    touch("HALF", std::string(bound / 2 - 6, ' ') + "B.GEN\n");
    touch("BIG", std::string(bound - 5, ' ') + "C.GEN\n");
    const struct {
        const char *line;
        words expected;
    } cases[] = {
        // Up to the bound, every file is read; past it, none.
        {"@HALF @HALF", {"B.GEN", "B.GEN"}},
        {"@HALF @HALF @LIST", {"B.GEN", "B.GEN", "@LIST"}},
        {"@BIG @LIST", {"@BIG", "@LIST"}},
        {"@LIST @BIG", {"A.GEN", "@BIG"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expand(c.line), c.expected);
    }
}

} // namespace
