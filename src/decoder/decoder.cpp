// The file loop: a file converted block by block through fixed buffers.
#include "decoder.hpp"

#include <algorithm>
#include <array>

namespace decoder {

result decode_source(platform::file in, platform::file out)
{
    // Fixed buffers, so memory does not grow with the input. Reads and
    // writes are few and large, because each call costs much beyond its
    // bytes; the output gathers until the next piece might not fit. Input is
    // converted a piece at a time, so that the output room kept free for the
    // worst case stays small beside the buffer.
    constexpr std::size_t block = std::size_t{1024} * 1024;
    constexpr std::size_t piece = std::size_t{16} * 1024;
    constexpr std::size_t gathered = std::size_t{1024} * 1024;
    static std::array<unsigned char, block> input;
    static std::array<unsigned char, gathered> output;

    unsigned column = 0;
    std::size_t held = 0;
    const auto write_held = [&] {
        const bool written = platform::write_all(out, std::span(output).first(held));
        held = 0;
        return written;
    };
    for (;;) {
        const std::ptrdiff_t got = platform::read_some(in, input);
        if (got <= 0) {
            // What was converted before a failed read is kept.
            if (!write_held())
                return result::write_failed;
            return got == 0 ? result::done : result::read_failed;
        }
        const auto data = std::span(input).first(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto part = data.subspan(at, std::min(piece, data.size() - at));
            if (held + output_room(part.size()) > output.size() && !write_held())
                return result::write_failed;
            held += decode_block(part, output.data() + held, column);
        }
    }
}

} // namespace decoder
