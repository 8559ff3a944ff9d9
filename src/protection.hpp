// Which files an output must never be opened over: the input of its own
// turn, every input of a later turn, and every response file that the run
// read. Plain functions over identities, so that the rule is tested with a
// table of them as well as by running the program.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/files.hpp"

namespace protection {

// A file that the run reads, and the last turn in which it is read.
struct named_input {
    platform::file_id id;
    std::size_t last;
};

// Sorted by index, one entry for each identity, found before the first
// output is opened.
using inputs = std::vector<named_input>;

// The turn of a response file: later than every argument's, since the
// start-up read it before the first turn.
inline constexpr std::size_t always = static_cast<std::size_t>(-1);

// The inputs of a run, from the identity of each turn's input (none where
// the name leads to nothing that has one) and of each response file read.
inputs from_turns(std::span<const std::optional<platform::file_id>> turns,
                  std::span<const platform::file_id> response_files);

// The identity of a turn's input as its name leads to it now, or none.
using look_up = std::function<std::optional<platform::file_id>(std::size_t turn)>;

// What an output of one turn must not be opened over, and how a later
// input is looked up again.
struct guard {
    std::optional<platform::file_id> input;
    std::size_t turn;
    const inputs &all;
    const look_up &again;
};

// Whether G forbids opening an output over the file ID. An input without
// an identity of its own (a device) cannot be written over. A later input
// whose index ID shares on another volume, with another size or time, is
// looked up again by its name first: it may have changed since the run
// began, and then it is the file that ID is.
bool protects(const guard &g, const platform::file_id &id);

} // namespace protection
