/*
 * Builds pseudo-random assembler lines from small fixed tables, with every choice drawn from the
 * caller's generator. append_source repeats append_line, which uses the helpers to append each
 * part to one string. The draws share one state, so adding, dropping or reordering one changes
 * what is generated after it.
 */
#include "corpus.hpp"

#include <array>
#include <string_view>

namespace corpus {

namespace {

// LD fills 4 of the 24 entries, so a draw picks it about one time in six.
constexpr std::array<std::string_view, 24> mnemonics = {
    "LD", "LD", "LD",   "LD",  "ADD",  "SUB", "AND",  "OR", "XOR", "CP",  "INC", "DEC",
    "JR", "JP", "CALL", "RET", "PUSH", "POP", "DJNZ", "EX", "RLA", "SRL", "BIT", "LDIR"};

constexpr std::array<std::string_view, 16> operands = {
    "A,(HL)", "HL,0",   "B,8",    "(IX+5),A", "DE,BUFFER", "NZ,LOOP", "A",        "HL,DE",
    "#4000",  "C,SKIP", "(HL),A", "BC",       "A,#FF",     "Z,DONE",  "7,(IY+2)", "SP,HL"};

constexpr std::array<std::string_view, 12> words = {"THE",    "NEXT",    "BYTE", "COUNT",
                                                    "SCREEN", "ADDRESS", "LOOP", "KEEP",
                                                    "CARRY",  "SET",     "FOR",  "ROW"};

void append_field(std::string &out, std::string_view text)
{
    // TEXT must not be empty. The top bit alone marks a field's start: ";" (0x3B) becomes 0xBB.
    out += static_cast<char>(static_cast<unsigned char>(text[0]) | 0x80);
    out.append(text.substr(1));
}

void append_label(rng &r, std::string &out)
{
    const std::uint32_t length = 3 + r.below(5);
    // At i = 0 the digit draw is skipped, so a label starts with a letter.
    for (std::uint32_t i = 0; i < length; ++i)
        out += static_cast<char>(i > 0 && r.below(4) == 0 ? '0' + r.below(10) : 'A' + r.below(26));
}

void append_comment_text(rng &r, std::string &out, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        out += ' ';
        out.append(words[r.below(words.size())]);
    }
}

} // namespace

void append_line(rng &r, std::string &out)
{
    if (r.below(10) == 0) {
        // A whole-line comment, plain bytes from column 0.
        out += ';';
        append_comment_text(r, out, 2 + r.below(5));
        out += '\x0D';
        return;
    }
    if (r.below(3) == 0)
        append_label(r, out);
    const std::string_view mnemonic = mnemonics[r.below(mnemonics.size())];
    append_field(out, mnemonic);
    if (mnemonic != "RET" && mnemonic != "RLA")
        append_field(out, operands[r.below(operands.size())]);
    if (r.below(3) == 0) {
        append_field(out, ";");
        append_comment_text(r, out, 1 + r.below(3));
    }
    out += '\x0D';
}

void append_source(rng &r, std::string &out, std::size_t bytes)
{
    // The size includes what OUT already held, and the last line stays whole, so the result may
    // exceed BYTES.
    while (out.size() < bytes)
        append_line(r, out);
}

} // namespace corpus
