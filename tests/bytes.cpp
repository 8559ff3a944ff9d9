/*
 * Turns spaced hexadecimal words into raw bytes, and bytes back into such words without folding
 * repeats.
 */
#include "bytes.hpp"

#include <cstdio>
#include <sstream>
#include <stdexcept>

std::string hex(std::string_view text)
{
    std::istringstream words{std::string(text)};
    std::string out;
    std::string word;
    while (words >> word) {
        const std::size_t star = word.find('*');
        // Without a star, substr(0, npos) takes the whole word. The value is hexadecimal but the
        // count decimal: "20*12" is twelve bytes of 0x20.
        const int value = std::stoi(word.substr(0, star), nullptr, 16);
        const int count = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
        if (value < 0 || value > 0xFF)
            throw std::invalid_argument(word);
        out.append(static_cast<std::size_t>(count), static_cast<char>(value));
    }
    return out;
}

std::string to_hex(std::string_view bytes)
{
    std::string out;
    // Two digits, a space and the terminating null.
    char digits[4];
    for (const char c : bytes) {
        (void)std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
        out += digits;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}
