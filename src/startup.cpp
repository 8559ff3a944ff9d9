/*
 * Turns a raw command line into the final list of arguments. A scan cuts the text into words and
 * marks those that held a quote; expand then walks the words in order, replaces an unquoted one by
 * the contents of the response file or the folder names it stands for, and recurses for nested
 * files. The quote mark is what tells expansion to leave a word alone. Matching works on code
 * points, so pattern and name are both decoded first.
 */
#include "startup.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "platform.hpp"

namespace startup {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Reads one argument from P on; P is left after it. The rules of the
// Microsoft C runtime, including "" for a quote within a quoted run.
word take_argument(std::string_view text, std::size_t &p, bool line_ends_separate)
{
    const auto ends = [&](char c) { return is_blank(c) || (line_ends_separate && is_line_end(c)); };
    word w;
    bool in_quotes = false;
    while (p < text.size()) {
        // Backslashes are counted before any is copied, since their meaning depends on whether a
        // quote follows. Three and a quote give one backslash and a literal quote: 3 is odd, so
        // the quote stays to be copied, and 3 / 2 = 1.
        std::size_t backslashes = 0;
        while (p < text.size() && text[p] == '\\') {
            ++backslashes;
            ++p;
        }
        bool copy = true;
        if (p < text.size() && text[p] == '"') {
            if (backslashes % 2 == 0) {
                // Of a doubled quote the first is stepped over and the second copied below, with
                // the run still open: "a""b" gives a"b.
                if (in_quotes && p + 1 < text.size() && text[p + 1] == '"') {
                    ++p;
                } else {
                    copy = false;
                    in_quotes = !in_quotes;
                    w.quoted = true;
                }
            }
            backslashes /= 2;
        }
        w.text.append(backslashes, '\\');
        // This test comes after the backslashes are appended, so that a word ending in them keeps
        // them. P stays on the separator, which split_arguments skips.
        if (p >= text.size() || (!in_quotes && ends(text[p])))
            break;
        if (copy)
            w.text += text[p];
        ++p;
    }
    return w;
}

std::vector<word> split_arguments(std::string_view text, std::size_t p, bool line_ends_separate)
{
    std::vector<word> words;
    for (;;) {
        while (p < text.size() &&
               (is_blank(text[p]) || (line_ends_separate && is_line_end(text[p]))))
            ++p;
        if (p >= text.size())
            return words;
        // P is at a character that is no separator, so each call moves it on and the loop ends. A
        // bare "" still gives a word, empty but quoted.
        words.push_back(take_argument(text, p, line_ends_separate));
    }
}

// Decodes UTF-8 into code points. A byte that begins no valid sequence
// stands for itself, shifted out of the way of real characters, so that
// such names still match byte for byte.
std::u32string code_points(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0 marks a continuation byte (0x80 to 0xBF), which cannot
        // begin a sequence.
        const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool valid = length != 0 && i + length <= s.size() && b < 0xF8;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // 0x110000 is one past the last code point, so byte 0xFF becomes 0x1100FF and equals
            // no real character. Only one byte is consumed, and the next is tried as a fresh
            // start.
            out += static_cast<char32_t>(0x110000 + b);
            ++i;
        } else {
            out += c;
            i += length;
        }
    }
    return out;
}

// Lower case for the scripts whose capitals have a plain mapping: Latin
// (ASCII, Latin-1, Latin Extended-A), Greek and Cyrillic.
char32_t folded(char32_t c)
{
    // These capitals lie 0x20 below their small letters. 0xD7 is the multiplication sign and 0x3A2
    // is unassigned, so both are left out of their ranges.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // The small letter of this one lies back in Latin-1, so it must be handled before the pairing
    // rule, which would give 0x179.
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A pairs capitals with the next code point; the runs
    // from 0x139 and 0x179 start on an odd one.
    const bool odd_run = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Capitals are even outside the odd runs: 0x100 gives 0x101, but 0x139 gives 0x13A. Without
    // their exclusions 0x130 and 0x138 would be turned into unrelated neighbours.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F && (c % 2 == (odd_run ? 1 : 0)))
        return c + 1;
    return c;
}

// Whether the set at P (just after its "[") holds C; SIZE is set to the
// length of the set up to and including its "]", or 0 when it has none.
bool in_set(std::u32string_view p, char32_t c, std::size_t &size)
{
    std::size_t i = 0;
    const bool negated = i < p.size() && p[i] == U'!';
    if (negated)
        ++i;
    bool found = false;
    for (bool first = true; i < p.size() && (first || p[i] != U']'); first = false) {
        char32_t low = folded(p[i]);
        char32_t high = low;
        // A "-" just before the "]" makes no range, so "[a-]" holds "a" and "-".
        if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
            high = folded(p[i + 2]);
            i += 3;
        } else {
            ++i;
        }
        // Folding can reverse the bounds, as can the pattern itself; "z-a" means the same as
        // "a-z".
        if (low > high)
            std::swap(low, high);
        found = found || (c >= low && c <= high);
    }
    if (i >= p.size()) {
        size = 0;
        return false;
    }
    size = i + 1;
    return found != negated;
}

// A "*" first takes nothing; at each mismatch the walk returns to it and lets it take one more
// character. For "*ab" and "aab" the "b" fails on the second "a", the star takes the first, and
// the rest matches. Returning to the last star is enough, as an earlier one could gain nothing by
// taking more.
bool matches_points(std::u32string_view p, std::u32string_view n)
{
    // The classic walk with one point to come back to: the last "*".
    std::size_t pi = 0;
    std::size_t ni = 0;
    std::size_t star = std::u32string_view::npos;
    std::size_t star_n = 0;
    while (ni < n.size()) {
        const char32_t c = folded(n[ni]);
        if (pi < p.size()) {
            if (p[pi] == U'*') {
                star = pi++;
                star_n = ni;
                continue;
            }
            std::size_t size = 0;
            bool one = false;
            if (p[pi] == U'?') {
                one = true;
                size = 1;
            } else if (p[pi] == U'[') {
                one = in_set(p.substr(pi + 1), c, size);
                if (size == 0) {
                    one = c == U'[';
                    size = 1;
                } else {
                    ++size;
                }
            } else {
                one = folded(p[pi]) == c;
                size = 1;
            }
            if (one) {
                pi += size;
                ++ni;
                continue;
            }
        }
        // Reached on a mismatch and also when the pattern is used up with some of the name left.
        if (star == std::u32string_view::npos)
            return false;
        pi = star + 1;
        ni = ++star_n;
    }
    // The name is used up, so what remains of the pattern must be stars, which can match nothing.
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

// The bytes of the file NAME; false when it cannot be opened or read.
bool read_whole(const std::string &name, std::string &text)
{
    platform::file f;
    if (!platform::open_input(name.c_str(), f))
        return false;
    std::array<unsigned char, 65536> buffer{};
    std::ptrdiff_t got = 0;
    // TEXT is appended to, so the caller passes it empty; after a failure it may hold part of the
    // file.
    while ((got = platform::read_some(f, buffer)) > 0)
        text.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(got));
    const bool closed = platform::close(f);
    return got == 0 && closed;
}

// A response file in UTF-8, with or without its byte order mark, or in
// UTF-16 with its mark, as editors and PowerShell write them.
std::string response_text(const std::string &bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    if (bytes.starts_with("\xFF\xFE")) {
        std::u16string units;
        // Starts past the mark, low byte first: 41 00 gives 0x0041. The casts keep bytes from 0x80
        // up from being sign-extended into the other half.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8);
        return to_utf8(units);
    }
    return bytes;
}

// The names that PATTERN matches, sorted; empty when none.
std::vector<std::string> expand_pattern(const std::string &pattern)
{
    // CUT is the last character of the folder, so that folder + name rebuilds a path: "src\*.c"
    // splits into "src\" and "*.c", and "C:*.c" into "C:" and "*.c".
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':')
        cut = 1;
    const std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    const std::u32string last = code_points(std::string_view(pattern).substr(folder.size()));
    std::vector<std::string> names;
    std::vector<std::string> found;
    // An empty folder is listed as ".", but the names found get no such prefix.
    if (!platform::list_folder(folder.empty() ? "." : folder.c_str(), names))
        return found;
    for (const std::string &name : names)
        if (name != "." && name != ".." && matches_points(last, code_points(name)))
            found.push_back(folder + name);
    std::sort(found.begin(), found.end());
    return found;
}

// Response files within response files stop here, so that one that names
// itself ends.
constexpr int max_nesting = 8;

// Results are appended to OUT in place, so the words of a nested file land where its "@" word
// stood. Files are read at depths 0 to 7; a file holding only its own "@" word is read eight
// times, and then that word is kept as typed.
void expand_into(const std::vector<word> &words, int depth, std::vector<std::string> &out)
{
    for (const word &w : words) {
        std::string bytes;
        // The file is read only once the other tests pass. When that fails, the word can still be
        // expanded as a pattern.
        if (!w.quoted && w.text.starts_with('@') && depth < max_nesting &&
            read_whole(w.text.substr(1), bytes)) {
            expand_into(split_words(response_text(bytes)), depth + 1, out);
            continue;
        }
        if (!w.quoted && is_pattern(w.text)) {
            std::vector<std::string> found = expand_pattern(w.text);
            if (!found.empty()) {
                std::move(found.begin(), found.end(), std::back_inserter(out));
                continue;
            }
        }
        out.push_back(w.text);
    }
}

} // namespace

std::vector<word> split_command_line(std::string_view line)
{
    std::size_t p = 0;
    while (p < line.size() && is_blank(line[p]))
        ++p;
    // A blank line gives no words at all; any other gives at least the name.
    if (p >= line.size())
        return {};
    word program;
    bool in_quotes = false;
    for (; p < line.size() && (in_quotes || !is_blank(line[p])); ++p) {
        if (line[p] == '"')
            in_quotes = !in_quotes;
        else
            program.text += line[p];
    }
    std::vector<word> words = split_arguments(line, p, false);
    // The name's quoted flag stays false even if it held quotes, so it must be taken off before
    // expand, which would treat it like any other word.
    words.insert(words.begin(), std::move(program));
    return words;
}

std::vector<word> split_words(std::string_view text) { return split_arguments(text, 0, true); }

bool is_pattern(std::string_view text) { return text.find_first_of("*?[") != text.npos; }

bool matches(std::string_view pattern, std::string_view name)
{
    return matches_points(code_points(pattern), code_points(name));
}

std::vector<std::string> expand(const std::vector<word> &words)
{
    std::vector<std::string> out;
    expand_into(words, 0, out);
    return out;
}

std::string to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the second
        // unit. An unpaired D800 falls through to the three-byte branch as ED A0 80, which
        // code_points decodes back to D800.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char32_t c : code_points(text)) {
        // Must be tested before the surrogate branch, which these values would enter too. Bytes
        // that code_points could not decode end here, so they do not survive the conversion.
        if (c >= 0x110000)
            out += u'\uFFFD';
        else if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace startup
