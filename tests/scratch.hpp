// A folder of one test's own, for every test that touches the disk: unique
// per process and per test, and removed with all it holds when the test is
// done, whatever the names in it. Made and removed by the system's support
// unit (scratch_posix.cpp, scratch_windows.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace support {

// The running test's name, as a file name can hold it, for its scratch
// folder: which test left a folder behind is then plain to see.
inline std::string test_name()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info == nullptr ? "outside-a-test"
                                       : std::string(info->test_suite_name()) + "-" + info->name();
    // No dot, which would end an output name formed from a path within.
    for (char &c : name)
        if (c == '/' || c == '.')
            c = '-';
    return name;
}

// A new empty folder, named after the test that runs where paths allow;
// empty when none can be made. And the folder SCRATCH removed with all it holds.
std::filesystem::path make_scratch();
void remove_scratch(const std::filesystem::path &scratch);

class scratch_folder {
  public:
    scratch_folder() : path_(make_scratch()) {}
    ~scratch_folder()
    {
        if (!path_.empty())
            remove_scratch(path_);
    }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;

    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace support
