// The page's way into the program's own decoder and output-name rule, as
// web/convert.js wraps it: a file is started, converted a chunk at a time
// (the chunk copied into the input buffer, its conversion taken from the
// output buffer) with the column carried here from each chunk to the next,
// so that any size converts in bounded memory and the result does not
// depend on where the chunks fall.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "decoder/decoder.hpp"
#include "messages.hpp"
#include "output.hpp"

namespace {

constexpr std::size_t chunk = std::size_t{1} << 20;
std::array<unsigned char, chunk> input;
std::array<unsigned char, decoder::output_room(chunk)> converted;
// An output name, or a message.
std::string text;
// The column between one chunk of a file and the next.
unsigned column;

} // namespace

extern "C" {

unsigned char *decrush_input() { return input.data(); }

std::size_t decrush_chunk_size() { return chunk; }

const unsigned char *decrush_output() { return converted.data(); }

// Starts a file: its first chunk begins a line.
void decrush_start() { column = 0; }

// Converts the first N bytes of the input buffer, N at most the chunk
// size, as the file's next chunk. The number of output bytes.
std::size_t decrush_convert(std::size_t n)
{
    return decoder::decode_block(std::span(input).first(std::min(n, chunk)), converted.data(),
                                 column);
}

// Forms in decrush_text the output name of the file name in the first
// LENGTH bytes of the input buffer (UTF-8); false when the name is too long
// to be opened, as the program refuses it.
bool decrush_name(std::size_t length)
{
    const std::string_view arg(reinterpret_cast<const char *>(input.data()),
                               std::min(length, chunk));
    text = output::name_of(arg);
    return output::fits(text);
}

// Puts in decrush_text the program's message named by the first LENGTH
// bytes of the input buffer, which a name and "'" follow: "input" (can't
// open input file), "output", "overwrite", "read" or "write"; false for
// any other name, and decrush_text is then left as it was.
bool decrush_message(std::size_t length)
{
    const std::string_view name(reinterpret_cast<const char *>(input.data()),
                                std::min(length, chunk));
    const struct {
        std::string_view name;
        std::string_view message;
    } named[] = {
        {"input", messages::cant_open_input},    {"output", messages::cant_open_output},
        {"overwrite", messages::cant_overwrite}, {"read", messages::cant_read},
        {"write", messages::cant_write},
    };
    for (const auto &n : named) {
        if (n.name == name) {
            text = n.message;
            return true;
        }
    }
    return false;
}

const char *decrush_text() { return text.data(); }

std::size_t decrush_text_length() { return text.size(); }

} // extern "C"
