// decrush: converts compressed Laser Genius assembler sources to plain text.
// Each argument NAME.EXT is converted into NAME.ASM; each argument that
// fails is reported on standard output, and the exit status is the number
// of failures.
#include <cstdlib>
#include <string>
#include <string_view>

#include "decoder.hpp"
#include "platform.hpp"

namespace {

// The longest output name that the program forms.
constexpr std::size_t max_name = 255;

// The exit status is a byte; a count of 256 must not read as success.
constexpr int max_status = 255;

[[noreturn]] void usage()
{
    platform::write_stdout("DECRUSH 1.0\n"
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

// The argument up to its first dot, anywhere in the path, then ".ASM".
std::string output_name(std::string_view arg)
{
    return std::string(arg.substr(0, arg.find('.'))).append(".ASM");
}

// Converts the open input into NAME. False when the argument failed.
bool convert_into(const char *arg, platform::file in, const std::string &name)
{
    if (name.size() > max_name)
        return report("can't open output file `", name);

    platform::file out;
    switch (platform::open_output(name.c_str(), in, out)) {
    case platform::output_status::failed:
        return report("can't open output file `", name);
    case platform::output_status::is_input:
        return report("can't overwrite input file `", name);
    case platform::output_status::opened:
        break;
    }

    const decoder::result r = decoder::decode_source(in, out);
    const bool closed = platform::close(out);
    bool ok = true;
    if (r == decoder::result::read_failed)
        ok = report("can't read input file `", arg);
    if (r == decoder::result::write_failed || !closed)
        ok = report("can't write output file `", name);
    return ok;
}

// Converts one argument. False when it failed.
bool convert(const char *arg)
{
    platform::file in;
    if (!platform::open_input(arg, in))
        return report("can't open input file `", arg);
    const bool ok = convert_into(arg, in, output_name(arg));
    // Only a close of a file being written can lose data; the input's
    // close is checked all the same.
    if (!platform::close(in) && ok)
        return report("can't read input file `", arg);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 1)
        usage();
    int failures = 0;
    for (int i = 1; i < argc; ++i)
        if (!convert(argv[i]) && failures < max_status)
            ++failures;
    return failures;
}
