#include "protection.hpp"

#include <algorithm>
#include <tuple>

namespace protection {

namespace {

// The order of the look-up: by index, which one file keeps through every
// mount and drive letter that shows it.
auto by_index(const platform::file_id &id) { return std::tie(id.index_high, id.index); }

// Whether the input recorded as WAS, with the index of ID and not found to
// be it, may be ID changed since: a file on another volume, which only its
// size and time told apart.
bool changed_since(const platform::file_id &was, const platform::file_id &id)
{
    return was.device == 0 && id.device == 0 && was.volume != id.volume;
}

} // namespace

inputs from_turns(std::span<const std::optional<platform::file_id>> turns,
                  std::span<const platform::file_id> response_files)
{
    inputs all;
    all.reserve(turns.size() + response_files.size());
    for (std::size_t turn = 0; turn < turns.size(); ++turn)
        if (turns[turn])
            all.push_back({*turns[turn], turn});
    for (const platform::file_id &id : response_files)
        all.push_back({id, always});
    // By index, and the first of each identity its last turn.
    std::sort(all.begin(), all.end(), [](const named_input &a, const named_input &b) {
        if (by_index(a.id) != by_index(b.id))
            return by_index(a.id) < by_index(b.id);
        return a.id != b.id ? a.id < b.id : a.last > b.last;
    });
    const auto same = [](const named_input &a, const named_input &b) { return a.id == b.id; };
    all.erase(std::unique(all.begin(), all.end(), same), all.end());
    return all;
}

bool protects(const guard &g, const platform::file_id &id)
{
    if (g.input && platform::same_file(*g.input, id))
        return true;
    // Every entry of this index: one file seen through several mounts has
    // an entry for each, and so does one inode on several devices.
    auto at = std::lower_bound(g.all.begin(), g.all.end(), id,
                               [](const named_input &a, const platform::file_id &b) {
                                   return by_index(a.id) < by_index(b);
                               });
    for (; at != g.all.end() && by_index(at->id) == by_index(id); ++at) {
        if (at->last <= g.turn)
            continue;
        if (platform::same_file(at->id, id))
            return true;
        // A response file was read whole before the first turn, and is
        // not looked up again.
        if (at->last != always && changed_since(at->id, id)) {
            const std::optional<platform::file_id> now = g.again(at->last);
            if (now && platform::same_file(*now, id))
                return true;
        }
    }
    return false;
}

} // namespace protection
