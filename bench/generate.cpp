// Writes a deterministic realistic compressed source of exactly SIZE bytes
// (a number, optionally with K or M) to standard output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.hpp"

int main(int argc, char **argv)
{
    if (argc != 2) {
        (void)std::fputs("usage: generate SIZE[K|M]\n", stderr);
        return 2;
    }
    char *end = nullptr;
    std::size_t size = std::strtoull(argv[1], &end, 10);
    if (*end == 'K')
        size <<= 10;
    else if (*end == 'M')
        size <<= 20;

    corpus::rng r{42};
    std::string chunk;
    std::size_t written = 0;
    while (written < size) {
        chunk.clear();
        corpus::append_source(r, chunk, 1 << 20);
        chunk.resize(std::min(chunk.size(), size - written));
        if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size())
            return 1;
        written += chunk.size();
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
