// The program as a user runs it: in a scratch folder, checking standard
// output, standard error, the exit status and the files left on disk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "scratch.hpp"
#include "support.hpp"

namespace fs = std::filesystem;
using support::outcome;
using support::run_options;
using support::stdout_kind;
using support::utf8;

// The version is the build's one, from project() in CMakeLists.txt.
inline const std::string usage_text = "DECRUSH " DECRUSH_VERSION "\n"
                                      "\n"
                                      "Converts Laser Genius \"compressed\" source files to ascii\n"
                                      "\n"
                                      "usage: infile [infile [infile [...]]]\n";

// "LOOP" then the field "DEC", one line.
inline const std::string sample_in = hex("4C 4F 4F 50 C4 45 43 0D");
inline const std::string sample_out = hex("6C 6F 6F 70 20*12 64 65 63 0D 0A");

// One field "A", at the start of a line.
inline const std::string other_in = "\xC1";
inline const std::string other_out = std::string(16, ' ') + "a";

// Standard output is a text stream: on Windows its lines end in CR LF.
inline std::string lines(const std::string &text)
{
    if (!support::on_windows)
        return text;
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

inline std::string read_file(const fs::path &p) { return support::read_bytes(p); }

inline void write_file(const fs::path &p, std::string_view bytes)
{
    ASSERT_TRUE(support::write_bytes(p, bytes)) << p;
}

// What a folder holds before a run: files, links to them, and folders.
// An exact_file or exact_folder is made with its name as it is, which the
// system's path rules would otherwise rewrite (a trailing dot or blank on
// Windows).
struct entry {
    enum { file, hard_link, symlink, read_only_file, folder, exact_file, exact_folder } kind;
    const char *name;
    // The bytes of a file, or the name that a link leads to.
    std::string data;
};

// How a case's arguments reach the program: as a list of arguments, or on
// Windows as the one command line typed after the program's name, or as
// the exact command line, the program's name included.
enum class given { arguments, typed, exact };

// A case of a table: a folder, a run, what it prints and leaves behind.
struct folder_case {
    const char *what;
    std::vector<entry> entries;
    // The arguments, or on Windows the command line as typed.
    std::vector<std::string> args;
    std::string out;
    int status;
    // Files to hold these bytes after the run.
    std::map<std::string, std::string> after;
};

class Driver : public testing::Test {
  protected:
    void SetUp() override
    {
        root = scratch.path();
        ASSERT_FALSE(root.empty());
        dir = root / "work";
        fs::create_directory(dir);
    }

    // Every input must come out of every run byte for byte as it went in;
    // then the scratch folder is opened to be removed.
    void TearDown() override
    {
        if (root.empty())
            return;
        for (const auto &[path, bytes] : inputs)
            EXPECT_EQ(read_file(path), bytes) << "input changed: " << path;
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator e(root, ec), end; !ec && e != end; e.increment(ec))
            if (e->is_directory(ec))
                fs::permissions(e->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // NAME, in UTF-8, within dir.
    fs::path at(const std::string &name) const { return dir / support::native(name); }

    // Writes an input file under dir and remembers it, for TearDown.
    void write_input(const std::string &name, std::string_view bytes)
    {
        write_input_at(at(name), bytes);
    }
    void write_input_at(const fs::path &path, std::string_view bytes)
    {
        write_file(path, bytes);
        inputs[path] = std::string(bytes);
    }

    // Runs decrush in dir with exactly the arguments ARGS.
    outcome run(const std::vector<std::string> &args, const run_options &opts = {})
    {
        return support::run(DECRUSH_PROGRAM, args, dir, root, opts);
    }

#if defined(_WIN32)
    // Runs decrush in dir with a command line as typed after its name.
    outcome run_line(const std::string &arguments)
    {
        return support::run_command_line(DECRUSH_PROGRAM, arguments, dir, root);
    }

    // Runs decrush in dir with exactly the command line LINE, its name
    // included.
    outcome run_exact(const std::string &line)
    {
        return support::run_exact_line(DECRUSH_PROGRAM, line, dir, root);
    }

    // Runs the command line TYPED over A.GEN and B.GEN in dir, which it
    // must name both of: both converted, silently.
    void expect_both_converted(const std::string &typed)
    {
        write_input("A.GEN", sample_in);
        write_input("B.GEN", other_in);
        const outcome o = run_line(typed);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(read_file(at("A.ASM")), sample_out);
        EXPECT_EQ(read_file(at("B.ASM")), other_out);
    }
#endif

    // Runs a case's arguments as HOW says: only Windows hands a program its
    // command line as typed.
    outcome run_given(const folder_case &c, given how, const run_options &opts)
    {
#if defined(_WIN32)
        if (how == given::typed)
            return run_line(c.args.at(0));
        if (how == given::exact)
            return run_exact(c.args.at(0));
#else
        EXPECT_EQ(how, given::arguments) << "a command line as typed is Windows' own";
#endif
        return run(c.args, opts);
    }

    // The names in dir, in UTF-8, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            result.push_back(utf8(e.path().filename()));
        std::sort(result.begin(), result.end());
        return result;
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
                    write_file(at(e.name), e.data);
                else
                    write_input(e.name, e.data);
                if (e.kind == entry::read_only_file)
                    fs::permissions(at(e.name), fs::perms::owner_read | fs::perms::group_read |
                                                    fs::perms::others_read);
                break;
            case entry::hard_link:
                fs::create_hard_link(at(e.data), at(e.name));
                break;
            case entry::symlink:
                fs::create_symlink(support::native(e.data), at(e.name));
                break;
            case entry::folder:
                fs::create_directory(at(e.name));
                break;
            case entry::exact_file:
                write_input_at(support::exact(at(e.name)), e.data);
                break;
            case entry::exact_folder:
                fs::create_directory(support::exact(at(e.name)));
                break;
            }
        }
    }

    // Starts the next case of a table in a folder of its own, which a run
    // as the unprivileged user may write to.
    void next_case()
    {
        dir = root / ("case" + std::to_string(++cases));
        fs::create_directory(dir);
#if !defined(_WIN32)
        support::open_to_unprivileged(dir, true);
#endif
    }

    // Runs each case in a folder of its own, its arguments given as HOW says.
    void run_cases(const std::vector<folder_case> &table, const run_options &opts = {},
                   given how = given::arguments)
    {
        for (const folder_case &c : table) {
            SCOPED_TRACE(c.what);
            next_case();
            make(c.entries, c.after);
            const outcome o = run_given(c, how, opts);
            EXPECT_EQ(o.out, lines(c.out));
            EXPECT_EQ(o.status, c.status);
            for (const auto &[name, bytes] : c.after)
                EXPECT_EQ(read_file(at(name)), bytes) << name;
        }
    }

    const support::scratch_folder scratch;
    fs::path root;
    fs::path dir;
    int cases = 0;
    std::map<fs::path, std::string> inputs;
};

// Cases that only make sense on one system, built for it alone.
#if defined(_WIN32)
class WindowsDriver : public Driver {};
#else
class PosixDriver : public Driver {
  protected:
    // Why a run with as_user cannot run without root's rights, or "" when
    // it can; opens the scratch tree to that user.
    std::string why_not_unprivileged()
    {
        std::string why = support::why_not_unprivileged(DECRUSH_PROGRAM, root);
        if (!why.empty())
            return why;
        for (const fs::path &p : {root, dir})
            support::open_to_unprivileged(p, false);
        return "";
    }
};
#endif
