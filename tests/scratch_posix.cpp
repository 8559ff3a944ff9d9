/*
 * Makes scratch folders with mkdtemp, which replaces the X's in place with an unused name.
 */
#include "scratch.hpp"

#include <cstdlib>
#include <string>

namespace support {

namespace fs = std::filesystem;

fs::path make_scratch()
{
    std::string tmpl =
        (fs::temp_directory_path() / ("decrush-" + test_name() + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        return {};
    return tmpl;
}

void remove_scratch(const fs::path &scratch)
{
    std::error_code ec;
    // Errors go to ec, since a throw in scratch_folder's destructor would end the run.
    fs::remove_all(scratch, ec);
}

} // namespace support
