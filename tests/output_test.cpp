// An argument's output: the path by which it is opened, from the argument
// as the start-up gave it. Plain functions, tested on every system.
#include <gtest/gtest.h>

#include "output.hpp"
#include "startup/expansion.hpp"

namespace {

// The output of a listed name is opened through the folder its input was
// opened through, wherever the first dot leaves the folder whole.
TEST(OutputPath, FollowsTheListedInput)
{
    const struct {
        startup::argument arg;
        const char *output;
        const char *path;
    } cases[] = {
        {{"NUL.GEN", "NUL.GEN"}, "NUL.ASM", "NUL.ASM"},
        {{"NUL.GEN", "\\\\?\\C:\\W\\NUL.GEN", 0}, "NUL.ASM", "\\\\?\\C:\\W\\NUL.ASM"},
        {{"SUB\\NUL.GEN", "\\\\?\\C:\\W\\SUB\\NUL.GEN", 4},
         "SUB\\NUL.ASM",
         "\\\\?\\C:\\W\\SUB\\NUL.ASM"},
        {{"SUB\\NODOT", "\\\\?\\C:\\W\\SUB\\NODOT", 4},
         "SUB\\NODOT.ASM",
         "\\\\?\\C:\\W\\SUB\\NODOT.ASM"},
        // The first dot in the folder: the output is no name in it.
        {{"S.D\\NUL.GEN", "\\\\?\\C:\\W\\S.D\\NUL.GEN", 4}, "S.ASM", "S.ASM"},
        {{".\\NUL.GEN", "\\\\?\\C:\\W\\NUL.GEN", 2}, ".ASM", ".ASM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg.name);
        EXPECT_EQ(output::path_of(c.arg, c.output), c.path);
    }
}

} // namespace
