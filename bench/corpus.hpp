// Deterministic compressed sources for the benchmarks and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>

namespace corpus {

// A small linear congruential generator: the same seed, the same corpus on
// every machine.
struct rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Appends one line of a realistic Z80 source in the compressed form: an
// optional label at column 0, then a mnemonic, operands and a comment as
// fields (their first byte with the top bit set), ended by 0x0D, capitals.
void append_line(rng &r, std::string &out);

// Appends lines until OUT holds at least BYTES bytes.
void append_source(rng &r, std::string &out, std::size_t bytes);

} // namespace corpus
