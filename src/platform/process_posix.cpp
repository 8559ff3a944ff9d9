// The command line and signals on POSIX.
#include "platform/process.hpp"

#include <csignal>

namespace platform {

std::optional<std::string> command_line() { return std::nullopt; }

void ignore_write_signals()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
