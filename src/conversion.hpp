// One file converted, from one open file to another: the block loop that
// reads the input in large blocks, converts them with the decoder and
// writes the output gathered, through buffers that the caller owns, so
// that the loop is reentrant and memory does not grow with the input.
#pragma once

#include <cstdint>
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
// converted before it stays written. SIZE is the input's size when it was
// opened: a read that ends before it fails, since the file was cut while
// it was read (what was read is converted); one that goes past it is a
// file that grew, read to its new end.
result decode_source(platform::file in, platform::file out, std::uint64_t size, buffers &b);

} // namespace conversion
