// The block conversion, through every kernel: byte classes,
// padding, every byte value, and independence from block boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "conversion.hpp"
#include "decoder/decoder.hpp"
#include "platform/files.hpp"
#include "random.hpp"
#include "scratch.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {

using decoder::kernel;

// Every kernel, and the one the program chooses; a kernel that this build
// or this processor lacks is skipped, with the reason.
struct tested_kernel {
    const kernel *k;
    bool chosen;
};

std::string name_of(tested_kernel t) { return t.chosen ? "chosen" : t.k->name; }

std::string test_name(const testing::TestParamInfo<tested_kernel> &info)
{
    return name_of(info.param);
}

// How GoogleTest shows the parameter when a case fails.
void PrintTo(tested_kernel t, std::ostream *os) { *os << name_of(t); }

const tested_kernel reference{&decoder::reference(), false};

// The list of kernels, and the chosen one.
std::vector<tested_kernel> every_kernel()
{
    std::vector<tested_kernel> all;
    for (const kernel &k : decoder::kernels())
        all.push_back({&k, false});
    all.push_back({&decoder::fastest(), true});
    return all;
}

// Decodes the pieces one after another, the column carried between them.
std::string decode(tested_kernel t, const std::vector<std::string_view> &pieces)
{
    std::string result;
    unsigned column = 0;
    for (const std::string_view piece : pieces) {
        std::vector<unsigned char> out(decoder::output_room(piece.size()));
        const std::span bytes(reinterpret_cast<const unsigned char *>(piece.data()), piece.size());
        const std::size_t n = t.chosen ? decoder::decode_block(bytes, out.data(), column)
                                       : decoder::decode_block(*t.k, bytes, out.data(), column);
        result.append(reinterpret_cast<const char *>(out.data()), n);
        // Every kernel gives the same bytes: only the decoder can tell
        // which one converted them.
        EXPECT_EQ(std::string(decoder::last_kernel()), t.k->name)
            << "another kernel ran in place of " << name_of(t);
    }
    return result;
}

std::string decode(tested_kernel t, std::string_view in) { return decode(t, std::vector{in}); }

class Decode : public testing::TestWithParam<tested_kernel> {
  protected:
    void SetUp() override
    {
        if (!decoder::runs(*GetParam().k))
            GTEST_SKIP() << name_of(GetParam())
                         << " kernel: not in this build, or this processor lacks its instructions";
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, Decode, testing::ValuesIn(every_kernel()), test_name);

// The kernel that the program must choose on the processor that runs the
// test, as the system describes it: Linux lists in /proc/cpuinfo the
// instructions that the processor has and the kernel lets programs use.
std::optional<std::string> kernel_by_the_system()
{
#if defined(DECRUSH_SCALAR_ONLY) || !(defined(__x86_64__) || defined(__wasm__))
    return "scalar";
#elif defined(__wasm__)
    // WebAssembly's SIMD is the same everywhere: the build has no AVX2 kernel.
    return "ssse3";
#elif !defined(__linux__)
    return std::nullopt;
#else
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (!line.starts_with("flags"))
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
        const auto has = [&](std::initializer_list<const char *> all) {
            return std::all_of(all.begin(), all.end(),
                               [&](const char *f) { return flags.count(f); });
        };
        if (has({"avx2", "bmi1", "bmi2", "popcnt"}))
            return "avx2";
        return has({"ssse3", "popcnt"}) ? "ssse3" : "sse2";
    }
    return std::nullopt;
#endif
}

// Under a model of an older processor (the decoder_on_* tests run this
// program under qemu, whose /proc/cpuinfo is the host's) the test is told
// which kernel the program must choose there.
TEST(Choice, TakesTheFastestKernelThatTheProcessorRuns)
{
    const char *told = std::getenv("DECRUSH_EXPECTED_KERNEL");
    const std::optional<std::string> expected = told ? told : kernel_by_the_system();
    if (!expected)
        GTEST_SKIP()
            << "this system does not say which instructions the processor has: run with "
               "DECRUSH_EXPECTED_KERNEL set to the kernel it must take (scalar, sse2, ssse3 "
               "or avx2)";
    EXPECT_EQ(decoder::fastest().name, *expected);
}

// The choice from a set of processor features, whatever this processor
// has: a kernel is taken only with every feature its code uses (the AVX2
// kernel's uses BMI1's andn and blsr, which no qemu model can take away
// alone). A kernel that this build lacks is never taken; in its place
// comes one that the build has and the features run.
TEST(Choice, TakesTheFastestKernelThatTheFeaturesRun)
{
    using namespace decoder;
    struct choice_case {
        unsigned features;
        const char *expected;
    };
    const unsigned all = ssse3 | popcnt | avx2 | bmi | bmi2;
    const choice_case cases[] = {
        {0, "sse2"},
        {all, "avx2"},
        {all & ~bmi, "ssse3"},
        {all & ~bmi2, "ssse3"},
        {all & ~avx2, "ssse3"},
        {all & ~popcnt, "sse2"},
        {all & ~ssse3, "sse2"},
        {ssse3, "sse2"},
        {popcnt, "sse2"},
        {ssse3 | popcnt, "ssse3"},
        {avx2 | bmi | bmi2 | popcnt, "sse2"},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "features " << c.features);
        const kernel &chosen = fastest_for(c.features);
        const auto named = std::find_if(kernels().begin(), kernels().end(), [&](const kernel &k) {
            return std::string(k.name) == c.expected;
        });
        ASSERT_NE(named, kernels().end());
        if (named->built) {
            EXPECT_STREQ(chosen.name, c.expected);
        } else {
            EXPECT_TRUE(chosen.built);
            EXPECT_EQ(chosen.needs & ~c.features, 0U);
        }
    }
}

struct byte_case {
    const char *in;
    const char *out;
};

TEST_P(Decode, ByteCases)
{
    const byte_case cases[] = {
        {"", ""},
        // A field byte within a line, and at its start.
        {"4C 4F 4F 50 C4 45 43 0D", "6C 6F 6F 70 20*12 64 65 63 0D 0A"},
        {"CE 4F 50 0D", "20*16 6E 6F 70 0D 0A"},
        // The second field starts past column 16: a single space.
        {"CC 44 C1 2C 31 0D", "20*16 6C 64 20 61 2C 31 0D 0A"},
        {"C1 C2", "20*16 61 20 62"},
        // Line ends: 0x8D like 0x0D, never padded; one at the start.
        {"41 42 43 8D", "61 62 63 0D 0A"},
        {"0D 0D", "0D 0A 0D 0A"},
        // 0x8A and 0x0A write a line feed but do not end the line.
        {"41 42 8A C3", "61 62 0D 0A 20*13 63"},
        {"41 0A 42 C3", "61 0D 0A 62 20*13 63"},
        // Lowering: only A to Z, with or without the top bit.
        {"5A 40 5B 60 7B 7C 7D 7E 7F", "7A 40 5B 60 7B 7C 7D 7E 7F"},
        {"61 6D 7A 41 4D", "61 6D 7A 61 6D"},
        {"DA", "20*16 7A"},
        {"E1", "20*16 61"},
        {"FF", "20*16 7F"},
        {"80", "20*16 00"},
        {"A0", "20*17"},
        // Control bytes are data and count one column each.
        {"41 1A 42 00 09 C3", "61 1A 62 00 09 20*11 63"},
        // No line end is added at the end.
        {"41 42", "61 62"},
    };
    // Alone, and within a long input, where the fast paths take wide steps.
    const std::string before = std::string(70, 'X') + "\x0D";
    const std::string before_out = std::string(70, 'x') + "\r\n";
    const std::string after = std::string("\x0D").append(100, 'Y');
    const std::string after_out = std::string("\r\n").append(100, 'y');
    for (const byte_case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_hex(decode(GetParam(), hex(c.in))), to_hex(hex(c.out)));
        EXPECT_EQ(decode(GetParam(), before + hex(c.in) + after),
                  before_out + hex(c.out) + after_out);
    }
}

TEST_P(Decode, PaddingFillsToColumnSixteenAndIsNeverEmpty)
{
    for (std::size_t c = 0; c <= 20; ++c) {
        SCOPED_TRACE(c);
        const std::string line(c, 'x');
        const std::size_t spaces = c < 16 ? 16 - c : 1;
        EXPECT_EQ(decode(GetParam(), line + "\xC1"), line + std::string(spaces, ' ') + "a");
    }
}

// Each byte value after two letters, then a field byte, whose padding shows
// the column that the byte left behind.
TEST_P(Decode, EveryByteValue)
{
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const auto b = static_cast<unsigned char>(v);
        const unsigned char low = b & 0x7F;
        const char character =
            static_cast<char>(low >= 'A' && low <= 'Z' ? low + ('a' - 'A') : low);
        std::string expected = "ab";
        if (b == 0x0D || b == 0x8D)
            expected += "\r\n" + std::string(16, ' ');
        else if (b == 0x0A || b == 0x8A)
            expected += "\r\n" + std::string(13, ' ');
        else if (b >= 0x80)
            expected += std::string(14, ' ') + character + " ";
        else
            expected += std::string(1, character) + std::string(13, ' ');
        expected += "c";
        const std::string out =
            decode(GetParam(), std::string("AB") + static_cast<char>(b) + "\xC3");
        EXPECT_EQ(to_hex(out), to_hex(expected));
    }
}

TEST_P(Decode, OutputIsSevenBitLowerCaseWithCrOnlyBeforeLf)
{
    std::string all;
    for (int v = 0; v < 256; ++v)
        all += static_cast<char>(v);
    const std::string out = decode(GetParam(), all + all);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        ASSERT_LT(c, 0x80) << i;
        ASSERT_FALSE(c >= 'A' && c <= 'Z') << i;
        if (c == 0x0D) {
            ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << i;
        }
    }
}

TEST_P(Decode, BlockBoundariesDoNotChangeTheOutput)
{
    const std::string inputs[] = {
        hex("4C 4F 4F 50 C4 45 43 0D CC 44 C1 2C 31 0D"),
        hex("41*14 C1 42*3 8A C3 0A 0D 8D DA E1 FF 80 A0"),
        std::string(40, 'Q') + "\xC1\x0D\xC2" + std::string(30, 'r') + "\xC3",
    };
    for (const std::string &in : inputs) {
        const std::string whole = decode(GetParam(), in);
        for (std::size_t at = 0; at <= in.size(); ++at) {
            SCOPED_TRACE(at);
            const std::string_view view(in);
            EXPECT_EQ(decode(GetParam(), {view.substr(0, at), view.substr(at)}), whole);
        }
    }
}

// The conversion a byte at a time, as its table says it, apart from every
// kernel: the reference kernel is held to it as the others are.
std::string converted_bytewise(std::string_view in)
{
    std::string out;
    unsigned column = 0;
    for (const char ch : in) {
        unsigned c = static_cast<unsigned char>(ch);
        if (c == 0x0D || c == 0x8D) {
            out += "\r\n";
            column = 0;
            continue;
        }
        if (c >= 0x80 && c != 0x8A) {
            do {
                out += ' ';
                ++column;
            } while (column < 16);
        }
        c &= 0x7F;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c == '\n')
            out += '\r';
        out += static_cast<char>(c);
        ++column;
    }
    return out;
}

// Long inputs, so that the fast paths' wide steps and their ends are
// reached, compared with the conversion a byte at a time.
TEST_P(Decode, AgreesWithTheReference)
{
    // A deterministic mix weighted toward the bytes with a meaning of their own.
    std::string in;
    random_numbers random{12345};
    for (int i = 0; i < 100000; ++i) {
        const unsigned r = random.next();
        const char special[] = {'\x0D', '\x8D', '\x0A', '\x8A', '\xC1', 'Z', 'a'};
        in += (r & 7) == 0 ? special[(r >> 3) % sizeof special] : static_cast<char>(r >> 8);
    }
    EXPECT_EQ(decode(GetParam(), in), converted_bytewise(in));
    for (std::size_t length = 0; length < 200; ++length) {
        SCOPED_TRACE(length);
        const std::string_view piece = std::string_view(in).substr(length * 7, length);
        EXPECT_EQ(decode(GetParam(), piece), converted_bytewise(piece));
    }
}

// Lines of every length up to past a group and a window, each with a label
// of every length before its field, at every offset from the start of the
// input: the vector paths open each line's padding within groups of 8 and
// windows of 64, some holding several line starts.
TEST_P(Decode, ShortLinesAtEveryOffset)
{
    std::string lines;
    for (std::size_t label = 0; label <= 17; ++label)
        for (std::size_t rest = 0; rest <= 9; ++rest)
            lines += std::string(label, 'L') + "\xC6" + std::string(rest, 'r') + "\x0D";
    lines += std::string(40, '\xC1') + std::string(30, '\x8D') + "\xC2\x0D\xC3\x0D\xC4";
    for (std::size_t offset = 0; offset < 64; ++offset) {
        SCOPED_TRACE(offset);
        const std::string in = std::string(offset, 'o') + lines;
        EXPECT_EQ(decode(GetParam(), in), decode(reference, in));
    }
}

// What decode_source made of an input through real files.
struct through_files {
    conversion::result result;
    std::string out;
};

// Converts IN through real files with decode_source, which is told that
// the input held TOLD bytes when opened, or by default its own size.
through_files convert_through_files(const std::string &in,
                                    std::optional<std::uint64_t> told = std::nullopt)
{
    const support::scratch_folder scratch;
    const fs::path in_name = scratch.path() / "IN.GEN";
    const fs::path out_name = scratch.path() / "IN.ASM";
    {
        std::ofstream f(in_name, std::ios::binary | std::ios::trunc);
        f.write(in.data(), static_cast<std::streamsize>(in.size()));
        EXPECT_TRUE(f.good());
    }
    platform::file in_file;
    std::optional<platform::file_id> id;
    EXPECT_TRUE(platform::open_input(support::utf8(in_name), in_file, id));
    EXPECT_TRUE(id.has_value());
    EXPECT_EQ(id ? id->size : 0, in.size());
    const platform::opened_output opened =
        platform::open_output(support::utf8(out_name), platform::output_look_up::found_nothing);
    EXPECT_EQ(opened.status, platform::output_status::created);
    const platform::file out_file = opened.out;
    conversion::buffers buffers = conversion::make_buffers();
    through_files got;
    got.result =
        conversion::decode_source(in_file, out_file, told.value_or(id ? id->size : 0), buffers);
    EXPECT_TRUE(platform::close(in_file));
    EXPECT_TRUE(platform::close(out_file));

    std::ifstream f(out_name, std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    got.out = bytes.str();
    return got;
}

std::string decode_through_files(const std::string &in)
{
    const through_files got = convert_through_files(in);
    EXPECT_EQ(got.result, conversion::result::done);
    return got.out;
}

// Across the read blocks, conversion pieces and gathered writes of
// decode_source: a mixed input, and one that expands as much as input can
// go on expanding (a field at the start of every line).
TEST(DecodeSource, LargeInputsMatchTheReference)
{
    std::string mixed;
    random_numbers random{99};
    while (mixed.size() < 3 * 1024 * 1024 + 12345) {
        const unsigned r = random.next();
        mixed += (r & 3) == 0 ? static_cast<char>(r >> 8) : "LD\xC1,(HL)\x0D"[(r >> 4) % 9];
    }
    std::string dense;
    while (dense.size() < 2 * 1024 * 1024 + 1)
        dense += "\x0D\xC1";

    for (const std::string *in : {&mixed, &dense}) {
        const std::string expected = decode(reference, *in);
        const std::string got = decode_through_files(*in);
        EXPECT_TRUE(got == expected) << "sizes " << got.size() << " and " << expected.size();
    }
}

// The size an input had when opened is the least that its read must
// reach: a read that ends before it is a file cut while it was read, and
// fails, all that was read converted and kept; one that reaches past it is
// a file that grew, and is converted to its end.
TEST(DecodeSource, ReadEndingBeforeTheOpenedSizeFails)
{
    // Past one read block, so that the end comes after a block converted.
    const std::string in = std::string(std::size_t{1024} * 1024 + 7, 'a');
    const struct {
        const char *what;
        std::uint64_t told;
        conversion::result result;
    } cases[] = {
        {"as large as when opened", in.size(), conversion::result::done},
        {"cut by a byte since it was opened", in.size() + 1, conversion::result::read_failed},
        {"cut by a block since it was opened", in.size() + std::size_t{1024} * 1024,
         conversion::result::read_failed},
        {"grown since it was opened", 10, conversion::result::done},
        {"empty when opened", 0, conversion::result::done},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const through_files got = convert_through_files(in, c.told);
        EXPECT_EQ(got.result, c.result);
        // Plain letters convert to themselves.
        EXPECT_TRUE(got.out == in) << "output of " << got.out.size() << " bytes";
    }
}

} // namespace
