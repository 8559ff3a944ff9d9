// In-memory throughput of the block conversion, in bytes of input per
// second, for every conversion path, on a realistic corpus and on random
// bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "decoder.hpp"

namespace {

constexpr std::size_t corpus_size = std::size_t{4} << 20;
constexpr std::size_t block = std::size_t{64} * 1024;

const std::string &realistic()
{
    static const std::string text = [] {
        corpus::rng r{42};
        std::string s;
        corpus::append_source(r, s, corpus_size);
        return s;
    }();
    return text;
}

const std::string &random_bytes()
{
    static const std::string text = [] {
        corpus::rng r{7};
        std::string s(corpus_size, '\0');
        for (char &c : s)
            c = static_cast<char>(r.next() >> 8);
        return s;
    }();
    return text;
}

enum class path { scalar, chosen };

void run(benchmark::State &state, const std::string &text, path p)
{
    std::vector<unsigned char> out(decoder::output_room(block));
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    // The loop variable only counts iterations: Google Benchmark's idiom.
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        unsigned column = 0;
        for (std::size_t at = 0; at < text.size(); at += block) {
            const std::span in(bytes + at, std::min(block, text.size() - at));
            const std::size_t n = p == path::scalar
                                      ? decoder::decode_block_scalar(in, out.data(), column)
                                      : decoder::decode_block(in, out.data(), column);
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void realistic_scalar(benchmark::State &s) { run(s, realistic(), path::scalar); }
void realistic_chosen(benchmark::State &s) { run(s, realistic(), path::chosen); }
void random_scalar(benchmark::State &s) { run(s, random_bytes(), path::scalar); }
void random_chosen(benchmark::State &s) { run(s, random_bytes(), path::chosen); }

BENCHMARK(realistic_scalar);
BENCHMARK(realistic_chosen);
BENCHMARK(random_scalar);
BENCHMARK(random_chosen);

} // namespace

BENCHMARK_MAIN();
