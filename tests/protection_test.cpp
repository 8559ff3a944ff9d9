// Which files an output may not be opened over, from a table of the run's
// identities and turns, in the test's own process.
#include <gtest/gtest.h>

#include <algorithm>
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

// A file on a view of another file system's files (FUSE, overlayfs).
file_id viewed(file_id id)
{
    id.on_view = true;
    return id;
}

// A file whose index has high bits too, as on ReFS.
file_id wide_index(std::uint64_t volume, std::uint64_t high, std::uint64_t low)
{
    file_id id = file(volume, low);
    id.index_high = high;
    return id;
}

// A run whose inputs are never found changed when looked up again.
const protection::look_up unchanged = [](std::size_t) { return std::optional<file_id>(); };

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
        {"the same index on a view of another volume, with another size and time", 0,
         viewed(file(2, 11, 99, 5)), true},
        {"the same index on another volume, the input seen through a view", 1,
         viewed(file(3, 11, 99, 5)), true},
        {"another index through a view", 0, viewed(file(2, 12)), false},
        {"a device node through a view", 0, viewed(device_node(11)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<file_id> input = turns[c.turn];
        EXPECT_EQ(protection::protects({input, c.turn, all, unchanged}, c.output), c.refused);
    }
}

// A device node is one device, whatever node leads to it; its size and
// time say nothing of it.
TEST(Protection, DeviceNodesAreTheirDevice)
{
    const std::vector<std::optional<file_id>> turns = {file(1, 10), device_node(0x103)};
    const protection::inputs all = protection::from_turns(turns, {});
    EXPECT_TRUE(protection::protects({turns[0], 0, all, unchanged}, device_node(0x103)));
    EXPECT_FALSE(protection::protects({turns[0], 0, all, unchanged}, device_node(0x105)));
    // A file whose index happens to be the device's number is another file.
    EXPECT_FALSE(protection::protects({turns[0], 0, all, unchanged}, file(0, 0x103)));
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
    EXPECT_TRUE(protection::protects({std::nullopt, 3506, all, unchanged}, target));
    EXPECT_FALSE(protection::protects({std::nullopt, 3507, all, unchanged}, target));
    // Through another mount.
    EXPECT_TRUE(protection::protects({std::nullopt, 3506, all, unchanged}, file(9, 1169, 0, 3507)));
    EXPECT_FALSE(
        protection::protects({std::nullopt, 3507, all, unchanged}, file(9, 1169, 0, 3507)));
}

// One index on several volumes: every entry of it is a file of its own,
// and each is looked at, whichever the sort puts first.
TEST(Protection, EveryEntryOfAnIndexIsLookedAt)
{
    const struct {
        const char *what;
        std::vector<std::optional<file_id>> turns;
        std::size_t turn;
        file_id output;
    } cases[] = {
        // fsA/Z.GEN, fsB/A.GEN, fsB/A.ASM, with Z.GEN and A.ASM sharing an
        // inode on two file systems; the output of A.GEN is A.ASM.
        {"an earlier input with the later input's index on another volume",
         {file(44, 3, 500, 1), file(45, 9), file(45, 3, 9, 2)},
         1,
         file(45, 3, 9, 2)},
        {"the later input second among the entries of its index",
         {file(1, 5), file(1, 6), file(1, 5, 10, 2000), file(2, 5, 20, 3000)},
         1,
         file(2, 5, 20, 3000)},
        {"the later input between two others of its index",
         {file(3, 8), file(1, 8), file(2, 8, 1, 1), file(3, 8, 2, 2)},
         1,
         file(2, 8, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const protection::inputs all = protection::from_turns(c.turns, {});
        EXPECT_TRUE(protection::protects({c.turns[c.turn], c.turn, all, unchanged}, c.output));
    }
}

// An index of 128 bits is one of 128 bits: files that share only its low
// half are two files, on one volume or on two.
TEST(Protection, TheWholeFileIndexTellsTheFile)
{
    const std::vector<std::optional<file_id>> turns = {file(1, 10), wide_index(1, 7, 11),
                                                       file(2, 12)};
    const protection::inputs all = protection::from_turns(turns, {});
    const struct {
        const char *what;
        std::size_t turn;
        file_id output;
        bool refused;
    } cases[] = {
        {"the later input, its index whole", 0, wide_index(1, 7, 11), true},
        {"the later input through another volume", 0, wide_index(5, 7, 11), true},
        {"the low half of the later input's index alone", 0, file(1, 11), false},
        {"another high half over the later input's low half", 0, wide_index(1, 8, 11), false},
        {"a high half over another file's low half", 0, wide_index(2, 7, 12), false},
        {"this turn's input, its index whole", 1, wide_index(1, 7, 11), true},
        {"another high half over this turn's input's low half", 1, wide_index(1, 8, 11), false},
        {"the low half of this turn's input's index alone", 1, file(1, 11), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(protection::protects({turns[c.turn], c.turn, all, unchanged}, c.output),
                  c.refused);
    }
}

// A later input on another volume, with the output's index but another
// size or time, may be the output's file changed since the run began: it
// is looked up again by its name, and what the name leads to now decides.
TEST(Protection, ALaterInputIsLookedUpAgainBeforeItIsToldApart)
{
    // Turn 1's input, seen before the run, then appended to.
    const file_id before = file(2, 11, 10, 1000);
    const file_id after = file(2, 11, 25, 2000);
    const std::vector<std::optional<file_id>> turns = {file(1, 10), before, file(3, 11)};
    const std::vector<file_id> response_files = {file(4, 11, 10, 1000)};
    const protection::inputs all = protection::from_turns(turns, response_files);
    const struct {
        const char *what;
        // What turn 1's name leads to now.
        std::optional<file_id> now;
        file_id output;
        bool refused;
    } cases[] = {
        {"changed since, through another mount", after, file(1, 11, 25, 2000), true},
        {"changed since, and another file there", after, file(1, 11, 30, 2000), false},
        {"its name now leading to another file", file(2, 12, 25, 2000), file(1, 11, 25, 2000),
         false},
        {"its name now leading to nothing", std::nullopt, file(1, 11, 25, 2000), false},
        {"unchanged, and another file there", before, file(1, 11, 25, 2000), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::size_t> asked;
        const protection::look_up again = [&](std::size_t turn) {
            asked.push_back(turn);
            return turn == 1 ? c.now : turns.at(turn);
        };
        EXPECT_EQ(protection::protects({turns[0], 0, all, again}, c.output), c.refused);
        // Only the turns of this index on other volumes are looked up, and
        // no response file, which was read whole before the first turn.
        for (const std::size_t turn : asked)
            EXPECT_TRUE(turn == 1 || turn == 2) << turn;
        EXPECT_NE(std::find(asked.begin(), asked.end(), 1U), asked.end());
    }
    // An input whose last turn has passed is not looked up.
    bool looked = false;
    const protection::look_up noted = [&](std::size_t) {
        looked = true;
        return std::optional<file_id>(after);
    };
    EXPECT_FALSE(protection::protects({turns[2], 2, all, noted}, file(1, 11, 25, 2000)));
    EXPECT_FALSE(looked);
}

} // namespace
