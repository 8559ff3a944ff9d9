#include "startup/wildcard.hpp"

#include <algorithm>
#include <string>

#include "platform/letter_case.hpp"
#include "text/utf.hpp"

namespace startup {

namespace {

// A name's characters as given and in the form in which the system
// compares letters, found once per name.
struct folded {
    std::u32string given;
    std::u32string case_folded;
};

folded fold(std::u32string given)
{
    folded f{std::move(given), {}};
    f.case_folded.reserve(f.given.size());
    for (const char32_t c : f.given)
        f.case_folded += platform::case_folded(c);
    return f;
}

bool in_range(char32_t c, char32_t low, char32_t high)
{
    if (low > high)
        std::swap(low, high);
    const auto inside = [&](char32_t x) { return x >= low && x <= high; };
    return inside(c) || inside(platform::to_upper(c)) || inside(platform::to_lower(c));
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
        const char32_t low = p[i];
        char32_t high = low;
        if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
            high = p[i + 2];
            i += 3;
        } else {
            ++i;
        }
        found = found || in_range(c, low, high);
    }
    if (i >= p.size()) {
        size = 0;
        return false;
    }
    size = i + 1;
    return found != negated;
}

// Whether all of the name N matches all of the pattern P: the classic walk
// with one point to come back to, the last "*".
bool matches_whole(const folded &p, const folded &n)
{
    std::size_t pi = 0;
    std::size_t ni = 0;
    std::size_t star = std::u32string::npos;
    std::size_t star_n = 0;
    while (ni < n.given.size()) {
        if (pi < p.given.size()) {
            if (p.given[pi] == U'*') {
                star = pi++;
                star_n = ni;
                continue;
            }
            std::size_t size = 1;
            bool matched = false;
            if (p.given[pi] == U'?') {
                matched = true;
            } else if (p.given[pi] == U'[') {
                matched = in_set(std::u32string_view(p.given).substr(pi + 1), n.given[ni], size);
                if (size == 0) {
                    matched = n.given[ni] == U'[';
                    size = 1;
                } else {
                    ++size;
                }
            } else {
                matched = p.case_folded[pi] == n.case_folded[ni];
            }
            if (matched) {
                pi += size;
                ++ni;
                continue;
            }
        }
        if (star == std::u32string::npos)
            return false;
        pi = star + 1;
        ni = ++star_n;
    }
    while (pi < p.given.size() && p.given[pi] == U'*')
        ++pi;
    return pi == p.given.size();
}

folded without_end(const folded &f, std::size_t count)
{
    return {f.given.substr(0, f.given.size() - count),
            f.case_folded.substr(0, f.case_folded.size() - count)};
}

} // namespace

bool matches(std::string_view pattern, std::string_view name)
{
    const folded p = fold(text::code_points(pattern));
    const folded n = fold(text::code_points(name));
    if (p.given.ends_with(U".*"))
        return matches_whole(p, n) || matches_whole(without_end(p, 2), n);
    if (p.given.ends_with(U'.'))
        return n.given.find(U'.') == std::u32string::npos && matches_whole(without_end(p, 1), n);
    return matches_whole(p, n);
}

} // namespace startup
