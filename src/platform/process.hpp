// What the process is given and how it takes signals.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The program's command line as one text (UTF-8), on a system that hands it
// over unsplit and unexpanded (Windows); none where the shell has split and
// expanded it, and the arguments of main are the list (POSIX).
std::optional<std::string> command_line();

// Lets a write to a pipe without a reader, or past the file size limit,
// fail with an error instead of ending the process, so that the failure is
// reported and the later arguments are still tried.
void ignore_write_signals();

} // namespace platform
