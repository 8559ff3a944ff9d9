// Which files an output may not be opened over, from a table of the run's
// identities and turns, in the test's own process.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protection.hpp"

namespace {

using platform::file_id;

file_id file(std::uint64_t volume, std::uint64_t index, std::uint64_t size = 10,
             std::int64_t modified = 1000)
{
    file_id id{volume, 0, index};
    id.size = size;
    id.modified = modified;
    return id;
}

file_id device_node(std::uint64_t device)
{
    file_id id{0, 0, device};
    id.device = 'c';
    return id;
}

TEST(Protection, GuardsThisTurnsInputLaterInputsAndResponseFiles)
{
    // Turns 0 to 3; turn 2 names a device, which has no identity.
    const std::vector<std::optional<file_id>> turns = {file(1, 10), file(1, 11), std::nullopt,
                                                       file(1, 10)};
    const std::vector<file_id> response_files = {file(1, 50)};
    const protection::inputs all = protection::from_turns(turns, response_files);
    const struct {
        const char *what;
        std::size_t turn;
        file_id output;
        bool refused;
    } cases[] = {
        {"this turn's input", 1, file(1, 11), true},
        {"an input whose last turn is still to come", 1, file(1, 10), true},
        {"an input whose last turn has passed", 3, file(1, 11), false},
        {"an input named again later, at its last turn", 3, file(1, 10), true},
        {"a file that no turn reads", 0, file(1, 99), false},
        {"a response file, at the first turn", 0, file(1, 50), true},
        {"a response file, at the last turn", 3, file(1, 50), true},
        {"the same index on another volume, with another size", 0, file(2, 11, 11), false},
        {"the same index on another volume, changed at another time", 0, file(2, 11, 10, 999),
         false},
        {"the same index, size and time of change on another volume", 0, file(2, 11), true},
        {"a response file through another mount", 3, file(7, 50), true},
        {"the same index on the same volume, whatever its size", 0, file(1, 11, 0, 0), true},
        {"another index with the same size and time", 0, file(2, 12), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<file_id> input = turns[c.turn];
        EXPECT_EQ(protection::protects({input, c.turn, all}, c.output), c.refused);
    }
}

// A device node is one device, whatever node leads to it; its size and
// time say nothing of it.
TEST(Protection, DeviceNodesAreTheirDevice)
{
    const std::vector<std::optional<file_id>> turns = {file(1, 10), device_node(0x103)};
    const protection::inputs all = protection::from_turns(turns, {});
    EXPECT_TRUE(protection::protects({turns[0], 0, all}, device_node(0x103)));
    EXPECT_FALSE(protection::protects({turns[0], 0, all}, device_node(0x105)));
    // A file whose index happens to be the device's number is another file.
    EXPECT_FALSE(protection::protects({turns[0], 0, all}, file(0, 0x103)));
}

// Many inputs that share their indexes across volumes: the look-up finds
// the one file among them, and only up to its turn.
TEST(Protection, FindsTheOneFileAmongMany)
{
    std::vector<std::optional<file_id>> turns;
    for (std::uint64_t i = 0; i < 10000; ++i)
        turns.push_back(file(1 + i % 3, i / 3, i % 7, static_cast<std::int64_t>(i)));
    const protection::inputs all = protection::from_turns(turns, {});
    const file_id target = file(1, 1169, 0, 3507);
    ASSERT_EQ(turns[3507], target);
    EXPECT_TRUE(protection::protects({std::nullopt, 3506, all}, target));
    EXPECT_FALSE(protection::protects({std::nullopt, 3507, all}, target));
    // Through another mount.
    EXPECT_TRUE(protection::protects({std::nullopt, 3506, all}, file(9, 1169, 0, 3507)));
    EXPECT_FALSE(protection::protects({std::nullopt, 3507, all}, file(9, 1169, 0, 3507)));
}

} // namespace
