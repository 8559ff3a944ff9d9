// Standard output on POSIX.
#include "platform/console.hpp"

#include <unistd.h>

#include "platform/files.hpp"

namespace platform {

void write_stdout(std::string_view text)
{
    // Standard output is the only channel the program has for text, so a
    // failure to write there has nowhere to be reported.
    (void)write_all(file{STDOUT_FILENO},
                    {reinterpret_cast<const unsigned char *>(text.data()), text.size()});
}

} // namespace platform
