// In-memory throughput of the block conversion, in bytes of input per
// second, for every conversion path, on a realistic corpus and on random
// bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "decoder.hpp"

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

using decoder::path;

void run(benchmark::State &state, const std::string &text, path p)
{
    if (!decoder::runs(p)) {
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
            const std::size_t n = decoder::decode_block(p, in, out.data(), column);
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const char *name_of(path p)
{
    switch (p) {
    case path::scalar:
        return "scalar";
    case path::sse2:
        return "sse2";
    case path::ssse3:
        return "ssse3";
    case path::avx2:
        return "avx2";
    }
    return "unknown";
}

} // namespace

// Every path on both corpora, and the path that the program chooses here,
// named after it.
int main(int argc, char **argv)
{
    const std::string chosen = std::string("chosen_") + name_of(decoder::fastest());
    for (const auto &[corpus, text] :
         {std::pair{"realistic", &realistic_text}, std::pair{"random_bytes", &random_text}}) {
        for (const path p : {path::scalar, path::sse2, path::ssse3, path::avx2})
            benchmark::RegisterBenchmark((std::string(corpus) + "/" + name_of(p)).c_str(),
                                         [p, text](benchmark::State &s) { run(s, text(), p); });
        benchmark::RegisterBenchmark(
            (std::string(corpus) + "/" + chosen).c_str(),
            [text](benchmark::State &s) { run(s, text(), decoder::fastest()); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
