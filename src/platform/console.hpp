// Standard output, the program's only channel for text.
#pragma once

#include <string_view>

namespace platform {

// Writes TEXT to standard output, unformatted and unbuffered, so that
// messages keep their order even if the run is interrupted. It waits while
// a non-blocking standard output is full.
void write_stdout(std::string_view text);

} // namespace platform
