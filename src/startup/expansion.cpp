#include "startup/expansion.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "platform/files.hpp"
#include "startup/wildcard.hpp"
#include "text/utf.hpp"

namespace startup {

namespace {

// A response file being read, and the words of it still to come.
struct frame {
    std::vector<word> words;
    std::size_t next = 0;
    std::optional<platform::file_id> id;
};

// What the response files of a run have used of their bounds.
struct budget {
    std::size_t files = 0;
    std::size_t bytes = 0;
};

bool is_response_file(const word &w)
{
    return w.text.starts_with('@') && !w.quoted.empty() && !w.quoted[0];
}

bool being_read(const std::vector<frame> &stack, const platform::file_id &id)
{
    return std::any_of(stack.begin(), stack.end(),
                       [&](const frame &f) { return f.id && platform::same_file(*f.id, id); });
}

// Reads the response file NAME into TEXT, within the budget, unless it is
// one that STACK is reading already. False when it is not to be expanded.
bool read_response(const std::string &name, const std::vector<frame> &stack, budget &b,
                   std::string &text, std::optional<platform::file_id> &id)
{
    if (b.files >= max_response_files || b.bytes >= max_response_bytes)
        return false;
    platform::file f;
    if (!platform::open_input(name, f, id))
        return false;
    if (id && being_read(stack, *id)) {
        (void)platform::close(f);
        return false;
    }
    std::array<unsigned char, 65536> buffer{};
    std::ptrdiff_t got = 0;
    const std::size_t room = max_response_bytes - b.bytes;
    while (text.size() <= room && (got = platform::read_some(f, buffer)) > 0)
        text.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(got));
    const bool closed = platform::close(f);
    if (text.size() > room) {
        // The bound is passed: no response file after this one is read.
        b.bytes = max_response_bytes;
        return false;
    }
    if (got != 0 || !closed)
        return false;
    ++b.files;
    b.bytes += text.size();
    return true;
}

std::u16string utf16_units(std::string_view bytes, bool big_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
    }
    return units;
}

// UTF-16 text as UTF-8. A byte left over at the end is half a unit: it
// stays an invalid byte, so that the word that ends in it names no file.
std::string utf16_text(std::string_view bytes, bool big_endian)
{
    std::string text = text::to_utf8(utf16_units(bytes, big_endian));
    if (bytes.size() % 2 != 0)
        text += '\xFF';
    return text;
}

// A response file in UTF-8, with or without its byte order mark, or in
// UTF-16 of either byte order with its mark, as editors and PowerShell
// write them.
std::string response_text(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return utf16_text(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return utf16_text(bytes.substr(2), true);
    return std::string(bytes);
}

// An NT spelling, "\??\C:\X", which the system reads as "\\?\C:\X".
bool is_nt_spelling(std::string_view text) { return text.starts_with("\\??\\"); }

bool has_wildcard(const word &w)
{
    for (std::size_t i = is_nt_spelling(w.text) ? 3 : 0; i < w.text.size(); ++i) {
        if (!w.quoted[i] && is_wildcard(w.text[i]))
            return true;
    }
    return false;
}

// The pattern of W's characters from FROM on, each quoted character that
// would have a meaning of its own made a set of one.
std::string pattern_of(const word &w, std::size_t from)
{
    std::string p;
    for (std::size_t i = from; i < w.text.size(); ++i) {
        const char c = w.text[i];
        if (w.quoted[i] && (c == '*' || c == '?' || c == '[' || c == '.'))
            p.append(1, '[').append(1, c).append(1, ']');
        else
            p += c;
    }
    return p;
}

// The names that the pattern W matches, sorted; empty when none.
std::vector<argument> expand_pattern(const word &w)
{
    std::size_t cut = w.text.find_last_of("\\/");
    if (cut == std::string::npos && w.text.size() >= 2 && w.text[1] == ':')
        cut = 1;
    const std::string folder = cut == std::string::npos ? "" : w.text.substr(0, cut + 1);
    const std::string last = pattern_of(w, folder.size());
    std::vector<std::string> names;
    std::vector<argument> found;
    if (!platform::list_folder(folder.empty() ? "." : folder, names))
        return found;
    const std::string verbatim = platform::verbatim_folder(folder);
    for (const std::string &name : names)
        if (name != "." && name != ".." && matches(last, name))
            found.push_back({folder + name, verbatim + name, folder.size()});
    std::sort(found.begin(), found.end(),
              [](const argument &a, const argument &b) { return a.name < b.name; });
    return found;
}

} // namespace

expanded expand(std::vector<word> words)
{
    expanded out;
    std::vector<frame> stack;
    stack.push_back({std::move(words), 0, std::nullopt});
    budget b;
    while (!stack.empty()) {
        frame &top = stack.back();
        if (top.next == top.words.size()) {
            stack.pop_back();
            continue;
        }
        word w = std::move(top.words[top.next++]);
        std::string text;
        std::optional<platform::file_id> id;
        if (is_response_file(w) && read_response(w.text.substr(1), stack, b, text, id)) {
            if (id)
                out.response_files.push_back(*id);
            stack.push_back({split_words(response_text(text)), 0, id});
            continue;
        }
        if (has_wildcard(w)) {
            std::vector<argument> found = expand_pattern(w);
            if (!found.empty()) {
                std::move(found.begin(), found.end(), std::back_inserter(out.arguments));
                continue;
            }
        }
        out.arguments.push_back({w.text, w.text});
    }
    return out;
}

expanded expand_command_line(std::string_view line)
{
    std::vector<word> words = split_command_line(line);
    const argument name{words.front().text, words.front().text};
    words.erase(words.begin());
    expanded all = expand(std::move(words));
    all.arguments.insert(all.arguments.begin(), name);
    return all;
}

} // namespace startup
