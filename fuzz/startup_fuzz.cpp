// Fuzz target for the start-up that decrush does for itself on Windows. For
// every input: the words split from it, quoted again, split back the same;
// a pattern is matched against a name without end or crash, "*" matches
// every name, and a name without wildcards matches itself; any UTF-16 text
// comes back from its UTF-8 form unchanged and is cut for a console only
// between characters; and text shown to a person is valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "startup/command_line.hpp"
#include "startup/wildcard.hpp"
#include "text/utf.hpp"

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        // The fuzzer's runtime reports an abort with the input that caused it.
        (void)std::fputs(what, stderr);
        (void)std::fputc('\n', stderr);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const std::vector<startup::word> words = startup::split_words(text);
    std::string line = "decrush";
    for (const startup::word &w : words) {
        line += ' ';
        line += startup::quoted_argument(w.text);
    }
    const std::vector<startup::word> again = startup::split_command_line(line);
    check(again.size() == words.size() + 1, "quoted words split into another count");
    for (std::size_t i = 0; i < words.size(); ++i)
        check(again[i + 1].text == words[i].text, "a quoted word split back otherwise");

    // The first half as a pattern, the second as a name.
    const std::string_view pattern = text.substr(0, size / 2);
    const std::string_view name = text.substr(size / 2);
    (void)startup::matches(pattern, name);
    check(startup::matches("*", name), "\"*\" does not match a name");
    // A dot at the end of a pattern stands for a name without a dot.
    if (std::none_of(name.begin(), name.end(), startup::is_wildcard) && !name.ends_with('.'))
        check(startup::matches(name, name), "a plain name does not match itself");

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    check(text::to_utf16(text::to_utf8(units)) == units, "UTF-16 lost on its way back");
    const auto high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    for (std::size_t most = 1; most <= units.size(); ++most) {
        const std::size_t n = text::whole_characters(units, most);
        check(n >= 1 && n <= most, "a console chunk of the wrong length");
        // A chunk of one unit must move on, even inside a pair.
        check(n == units.size() || most == 1 || !(high(units.at(n - 1)) && low(units.at(n))),
              "a console chunk that splits a surrogate pair");
    }

    // Text shown to a person is valid UTF-8, of as many characters.
    const std::string shown = text::readable(text);
    check(text::characters(shown) == text::characters(text), "shown with another length");
    for (const char32_t c : text::code_points(shown))
        check(c < text::invalid && !(c >= 0xD800 && c <= 0xDFFF), "shown text that is not UTF-8");
    check(text::characters(text) == text::code_points(text).size(), "characters miscounted");
    return 0;
}
