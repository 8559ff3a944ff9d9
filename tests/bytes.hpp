// Test helpers: byte strings written as hexadecimal.
#pragma once

#include <string>
#include <string_view>

// "4C 4F 20*12 0D" gives the bytes 4C 4F, twelve 20s and 0D.
std::string hex(std::string_view text);

// The bytes as "4C 4F 0D", for readable failure messages.
std::string to_hex(std::string_view bytes);
