// In-memory throughput of the block conversion, in bytes of input per
// second, for every kernel, on a realistic corpus and on random
// bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "decoder/decoder.hpp"

namespace {

constexpr std::size_t corpus_size = std::size_t{4} << 20;
constexpr std::size_t block = std::size_t{64} * 1024;

const std::string &realistic_text()
{
    static const std::string text = [] {
        corpus::rng r{42};
        std::string s;
        corpus::append_source(r, s, corpus_size);
        return s;
    }();
    return text;
}

const std::string &random_text()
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

using decoder::kernel;

void run(benchmark::State &state, const std::string &text, const kernel &k)
{
    if (!decoder::runs(k)) {
        state.SkipWithError("not in this build, or this processor lacks its instructions");
        return;
    }
    std::vector<unsigned char> out(decoder::output_room(block));
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    // The loop variable only counts iterations: Google Benchmark's idiom.
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        unsigned column = 0;
        for (std::size_t at = 0; at < text.size(); at += block) {
            const std::span in(bytes + at, std::min(block, text.size() - at));
            const std::size_t n = decoder::decode_block(k, in, out.data(), column);
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void realistic(benchmark::State &s, const kernel *k) { run(s, realistic_text(), *k); }
void random_bytes(benchmark::State &s, const kernel *k) { run(s, random_text(), *k); }

// The kernel that the program takes here, labelled with its name.
void realistic_chosen(benchmark::State &s)
{
    s.SetLabel(decoder::fastest().name);
    realistic(s, &decoder::fastest());
}

void random_bytes_chosen(benchmark::State &s)
{
    s.SetLabel(decoder::fastest().name);
    random_bytes(s, &decoder::fastest());
}

// Each kernel of the list, by its name: realistic/sse2 and so on.
const bool registered = [] {
    for (const kernel &k : decoder::kernels()) {
        benchmark::RegisterBenchmark((std::string("realistic/") + k.name).c_str(), realistic, &k);
        benchmark::RegisterBenchmark((std::string("random_bytes/") + k.name).c_str(), random_bytes,
                                     &k);
    }
    benchmark::RegisterBenchmark("realistic_chosen", realistic_chosen);
    benchmark::RegisterBenchmark("random_bytes_chosen", random_bytes_chosen);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
