// One file converted, from one open file to another: the block loop that
// reads the input in large blocks, converts them with the decoder and
// writes the output gathered, through buffers that the caller owns, so
// that the loop is reentrant and memory does not grow with the input.
#pragma once

#include <vector>

#include "platform/files.hpp"

namespace conversion {

// The buffers of the loop: the input block read, and the output gathered
// until the next piece might not fit. Made once, for every file of a run.
struct buffers {
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
};

buffers make_buffers();

enum class result { done, read_failed, write_failed };

// Reads IN to its end and writes its conversion to OUT, block by block.
// Both stay open. A failed read or write ends the conversion; what was
// converted before it stays written.
result decode_source(platform::file in, platform::file out, buffers &b);

} // namespace conversion
