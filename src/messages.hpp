// The program's messages, each followed by a name and "'" and a line end.
// The page that converts in a browser shows the same ones.
#pragma once

#include <string_view>

namespace messages {

inline constexpr std::string_view cant_open_input = "can't open input file `";
inline constexpr std::string_view cant_open_output = "can't open output file `";
inline constexpr std::string_view cant_overwrite = "can't overwrite input file `";
inline constexpr std::string_view cant_read = "can't read input file `";
inline constexpr std::string_view cant_write = "can't write output file `";

} // namespace messages
