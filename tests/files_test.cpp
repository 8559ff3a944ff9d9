// Files and their identity, through the platform unit of the system that
// runs the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "scratch.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {

// The open of an output meets the file as it is when opened, whatever the
// look-up just before it found: a file may be made or removed in between.
// Opening empties nothing; the driver empties a file that it may write.
TEST(Files, OutputOpenMeetsTheFileAsItIsThen)
{
    using platform::output_look_up;
    using platform::output_status;
    struct open_case {
        const char *what;
        output_look_up look_up;
        bool there;
        output_status status;
    };
    const open_case cases[] = {
        {"no file, and none found", output_look_up::found_nothing, false, output_status::created},
        {"a file made since the look-up", output_look_up::found_nothing, true,
         output_status::existing},
        {"a file found", output_look_up::found_a_file, true, output_status::existing},
        {"a file removed since the look-up", output_look_up::found_a_file, false,
         output_status::existing},
    };
    const support::scratch_folder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path path = scratch.path() / "OUT.ASM";
    const std::string name = support::utf8(path);
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        if (c.there) {
            ASSERT_TRUE(support::write_bytes(path, "old"));
        }
        const platform::opened_output o = platform::open_output(name, c.look_up);
        ASSERT_EQ(o.status, c.status);
        EXPECT_TRUE(platform::close(o.out));
        EXPECT_EQ(support::read_bytes(path), c.there ? "old" : "");
        if (c.status != output_status::existing)
            continue;
        EXPECT_EQ(o.found.holds_bytes, c.there);
        const std::optional<platform::file_id> id = platform::identify(name);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(o.found.id, id);
    }
}

} // namespace
