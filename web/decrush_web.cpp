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
#include "output_name.hpp"

namespace {

constexpr std::size_t chunk = std::size_t{1} << 20;
std::array<unsigned char, chunk> input;
std::array<unsigned char, decoder::output_room(chunk)> output;
// An output name, or a message.
std::string text;
// The column between one chunk of a file and the next.
unsigned column;

} // namespace

extern "C" {

unsigned char *decrush_input() { return input.data(); }

std::size_t decrush_chunk_size() { return chunk; }

const unsigned char *decrush_output() { return output.data(); }

// Starts a file: its first chunk begins a line.
void decrush_start() { column = 0; }

// Converts the first N bytes of the input buffer, N at most the chunk
// size, as the file's next chunk. The number of output bytes.
std::size_t decrush_convert(std::size_t n)
{
    return decoder::decode_block(std::span(input).first(std::min(n, chunk)), output.data(), column);
}

// Forms in decrush_text the output name of the file name in the first
// LENGTH bytes of the input buffer (UTF-8); false when the name is too long
// to be opened, as the program refuses it.
bool decrush_name(std::size_t length)
{
    const std::string_view arg(reinterpret_cast<const char *>(input.data()),
                               std::min(length, chunk));
    text = naming::output_name(arg);
    return naming::fits(text);
}

// Puts in decrush_text one of the program's messages, which a name and "'"
// follow: can't open input file, can't open output file, can't overwrite
// input file, can't read input file, can't write output file, for WHICH 0
// to 4.
void decrush_message(int which)
{
    static const std::string all[] = {
        std::string(messages::cant_open_input), std::string(messages::cant_open_output),
        std::string(messages::cant_overwrite),  std::string(messages::cant_read),
        std::string(messages::cant_write),
    };
    text = all[which >= 0 && which < 5 ? which : 0];
}

const char *decrush_text() { return text.data(); }

std::size_t decrush_text_length() { return text.size(); }

} // extern "C"
