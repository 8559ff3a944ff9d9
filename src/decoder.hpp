// The source decoder: compressed Laser Genius source bytes to plain text.
#pragma once

#include <cstddef>
#include <span>

#include "platform.hpp"

namespace decoder {

// Fields start at this column; a line already this long gets one space.
inline constexpr unsigned field_column = 16;

// The most output one input byte can give: 16 spaces and its character.
inline constexpr std::size_t max_expansion = field_column + 1;

// Converts IN into OUT, which must have room for max_expansion * in.size()
// bytes, and returns the number of bytes written. COLUMN is the number of
// characters since the last line end, saturated at field_column (all that
// matters is whether a line has reached the field column), and carries over
// from one call to the next: the same bytes give the same output however
// they are split into blocks. Start each file with COLUMN at 0.
std::size_t decode_block(std::span<const unsigned char> in, unsigned char *out,
                         unsigned &column);

// The byte-at-a-time reference, the same on every processor.
std::size_t decode_block_scalar(std::span<const unsigned char> in, unsigned char *out,
                                unsigned &column);

enum class result { done, read_failed, write_failed };

// Reads IN to its end and writes its conversion to OUT, block by block.
// Both stay open. A failed read or write ends the conversion; what was
// converted before it stays written.
result decode_source(platform::file in, platform::file out);

} // namespace decoder
