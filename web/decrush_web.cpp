// The page's way into the program's own decoder and output-name rule. The
// page copies a chunk of a file into the input buffer, has it converted
// into the output buffer with the column that the chunk before it left,
// and takes the output away; so any size converts in bounded memory, and
// the result does not depend on where the chunks fall.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "decoder/decoder.hpp"
#include "messages.hpp"
#include "output_name.hpp"

namespace {

constexpr std::size_t chunk = std::size_t{1} << 20;
std::array<unsigned char, chunk> input;
std::array<unsigned char, decoder::output_room(chunk)> output;
// An output name, or the message that refuses it.
std::string text;
// The column between one chunk of a file and the next, which the page sets
// to 0 before a file's first chunk.
unsigned column;

} // namespace

extern "C" {

unsigned char *decrush_input() { return input.data(); }

std::size_t decrush_chunk_size() { return chunk; }

const unsigned char *decrush_output() { return output.data(); }

// Where the page keeps a file's column between its chunks.
unsigned *decrush_column() { return &column; }

// Converts the first N bytes of the input buffer, N at most the chunk
// size, with the column that the file's previous chunk left, and leaves
// the column for the next. The number of output bytes.
std::size_t decrush_decode(std::size_t n)
{
    return decoder::decode_block(std::span(input).first(std::min(n, chunk)), output.data(), column);
}

// Forms the output name of the file name in the first LENGTH bytes of the
// input buffer (UTF-8): true and the name in decrush_text, or false and
// the program's message for a name that cannot be opened.
bool decrush_name(std::size_t length)
{
    const std::string_view arg(reinterpret_cast<const char *>(input.data()),
                               std::min(length, chunk));
    text = naming::output_name(arg);
    if (naming::fits(text))
        return true;
    text = std::string(messages::cant_open_output).append(text).append("'");
    return false;
}

const char *decrush_text() { return text.data(); }

std::size_t decrush_text_length() { return text.size(); }

} // extern "C"
