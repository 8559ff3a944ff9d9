#include "output.hpp"

#include <optional>
#include <utility>

#include "messages.hpp"
#include "text/utf.hpp"

namespace output {

namespace {

// Closes an output that is not to be written, untouched, and returns WHY.
std::string_view close_unwritten(platform::file out, std::string_view why)
{
    (void)platform::close(out);
    return why;
}

// Why the output that O opened is not to be written, closing it then; empty
// when it is open for writing and empty. A file that the open made is new:
// no input, and nothing to empty. An existing one is checked against G
// again, since its name may have changed since it was looked up.
std::string_view refusal_of(const platform::opened_output &o, const protection::guard &g)
{
    switch (o.status) {
    case platform::output_status::failed:
        return messages::cant_open_output;
    case platform::output_status::created:
        return {};
    case platform::output_status::existing:
        break;
    }
    if (o.found.id && protects(g, *o.found.id))
        return close_unwritten(o.out, messages::cant_overwrite);
    if (o.found.holds_bytes && !platform::empty_output(o.out))
        return close_unwritten(o.out, messages::cant_open_output);
    return {};
}

} // namespace

std::string name_of(std::string_view arg)
{
    return std::string(arg.substr(0, arg.find('.'))).append(".ASM");
}

bool fits(std::string_view name) { return text::characters(name) <= max_name; }

std::string path_of(const startup::argument &a, const std::string &name)
{
    if (a.path == a.name || name.compare(0, a.folder, a.name, 0, a.folder) != 0)
        return name;
    const std::size_t listed = a.name.size() - a.folder;
    return a.path.substr(0, a.path.size() - listed) + name.substr(a.folder);
}

opened open(const startup::argument &arg, const protection::guard &g)
{
    std::string name = name_of(arg.name);
    if (!fits(name))
        return {std::move(name), {}, messages::cant_open_output};
    const std::string path = path_of(arg, name);
    const std::optional<platform::file_id> id = platform::identify(path);
    if (id && protects(g, *id))
        return {std::move(name), {}, messages::cant_overwrite};
    const platform::opened_output o =
        platform::open_output(path, id ? platform::output_look_up::found_a_file
                                       : platform::output_look_up::found_nothing);
    const std::string_view why = refusal_of(o, g);
    return {std::move(name), why.empty() ? o.out : platform::file{}, why};
}

} // namespace output
