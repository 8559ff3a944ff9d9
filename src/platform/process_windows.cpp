// The command line and signals on Windows.
#include "platform/process.hpp"

#include <windows.h>

#include "platform/wide.hpp"

namespace platform {

std::optional<std::string> command_line()
{
    const wchar_t *line = GetCommandLineW();
    return narrow(line == nullptr ? L"" : line);
}

// Windows raises no signal for a broken pipe or a file size limit.
void ignore_write_signals() {}

} // namespace platform
