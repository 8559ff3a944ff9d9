#include "conversion.hpp"

#include <algorithm>
#include <span>

#include "decoder/decoder.hpp"

namespace conversion {

namespace {

// Reads and writes are few and large, because each call costs much beyond
// its bytes. Input is converted a piece at a time, so that the output room
// kept free for the worst case stays small beside the buffer.
constexpr std::size_t block = std::size_t{1024} * 1024;
constexpr std::size_t piece = std::size_t{16} * 1024;
constexpr std::size_t gathered = std::size_t{1024} * 1024;
static_assert(decoder::output_room(piece) <= gathered);

} // namespace

buffers make_buffers()
{
    return {std::vector<unsigned char>(block), std::vector<unsigned char>(gathered)};
}

result decode_source(platform::file in, platform::file out, std::uint64_t size, buffers &b)
{
    unsigned column = 0;
    std::size_t held = 0;
    std::uint64_t read = 0;
    const auto write_held = [&] {
        const bool written = platform::write_all(out, std::span(b.output).first(held));
        held = 0;
        return written;
    };
    for (;;) {
        const std::ptrdiff_t got = platform::read_some(in, b.input);
        if (got <= 0) {
            // What was converted before a failed read is kept.
            if (!write_held())
                return result::write_failed;
            return got == 0 && read >= size ? result::done : result::read_failed;
        }
        read += static_cast<std::uint64_t>(got);
        const auto data = std::span(b.input).first(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto part = data.subspan(at, std::min(piece, data.size() - at));
            if (held + decoder::output_room(part.size()) > b.output.size() && !write_held())
                return result::write_failed;
            held += decoder::decode_block(part, b.output.data() + held, column);
        }
    }
}

} // namespace conversion
