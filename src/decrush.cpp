// decrush: converts compressed Laser Genius assembler sources to plain text.
// Each argument NAME.EXT is converted into NAME.ASM; each argument that
// fails is reported on standard output, and the exit status is the number
// of failures.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "protection.hpp"
#include "startup/expansion.hpp"

namespace {

// The exit status is a byte; a count of 256 must not read as success.
constexpr int max_status = 255;

using messages::cant_open_input;
using messages::cant_read;
using messages::cant_write;

[[noreturn]] void usage()
{
    platform::write_stdout("DECRUSH " DECRUSH_VERSION "\n"
                           "\n"
                           "Converts Laser Genius \"compressed\" source files to ascii\n"
                           "\n"
                           "usage: infile [infile [infile [...]]]\n");
    std::exit(1);
}

// Writes one message about NAME and returns false, the result of a failed
// argument. The name is copied as it is, never read as a format.
bool report(std::string_view what, std::string_view name)
{
    std::string line;
    line.reserve(what.size() + name.size() + 2);
    line.append(what).append(name).append("'\n");
    platform::write_stdout(line);
    return false;
}

// Every existing input, and every response file read, looked up before
// the first output is opened, so that no output empties a file that the
// run reads before or after.
protection::inputs look_up_inputs(std::span<const startup::argument> args,
                                  std::span<const platform::file_id> response_files)
{
    std::vector<std::optional<platform::file_id>> turns;
    turns.reserve(args.size());
    for (const startup::argument &arg : args)
        turns.push_back(platform::identify(arg.path));
    return protection::from_turns(turns, response_files);
}

// Converts the argument of one turn, the run's inputs looked up again by
// AGAIN. False when it failed.
bool convert(const startup::argument &arg, std::size_t turn, const protection::inputs &inputs,
             const protection::look_up &again, conversion::buffers &b)
{
    platform::file in;
    std::optional<platform::file_id> id;
    if (!platform::open_input(arg.path, in, id))
        return report(cant_open_input, arg.name);
    const output::opened out = output::open(arg, {id, turn, inputs, again});
    if (!out.refusal.empty()) {
        (void)platform::close(in);
        return report(out.refusal, out.name);
    }
    // Only what has an identity has a size to reach.
    const conversion::result r = conversion::decode_source(in, out.file, id ? id->size : 0, b);
    const bool written = platform::close(out.file);
    // Only a close of a file being written can lose data; the input's
    // close is checked all the same.
    const bool read = platform::close(in);
    // One message for one argument: a lost write, which loses converted
    // text, is the one told, before a failed read.
    if (r == conversion::result::write_failed || !written)
        return report(cant_write, out.name);
    if (r == conversion::result::read_failed || !read)
        return report(cant_read, arg.name);
    return true;
}

// The arguments of main, as the shell split and expanded them.
std::vector<startup::argument> given(int argc, char **argv)
{
    std::vector<startup::argument> list;
    list.reserve(static_cast<std::size_t>(std::max(argc, 0)));
    for (int i = 0; i < argc; ++i)
        list.push_back({argv[i], argv[i]});
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    // A POSIX shell has split and expanded the command line; Windows hands
    // over one line, which the program splits and expands for itself, as
    // the start-up of a DOS program did.
    const std::optional<std::string> line = platform::command_line();
    const startup::expanded run =
        line ? startup::expand_command_line(*line) : startup::expanded{given(argc, argv), {}};
    const std::vector<startup::argument> &list = run.arguments;
    if (list.size() == 1)
        usage();
    platform::ignore_write_signals();
    const std::span<const startup::argument> args = std::span(list).subspan(list.empty() ? 0 : 1);
    const protection::inputs inputs = look_up_inputs(args, run.response_files);
    const protection::look_up again = [args](std::size_t turn) {
        return platform::identify(args[turn].path);
    };
    conversion::buffers buffers = conversion::make_buffers();
    int failures = 0;
    for (std::size_t turn = 0; turn < args.size(); ++turn)
        if (!convert(args[turn], turn, inputs, again, buffers) && failures < max_status)
            ++failures;
    return failures;
}
