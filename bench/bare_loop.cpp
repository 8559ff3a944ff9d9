// The floor that decrush is held to over many files: for each argument the
// same conversion into the same output name, through the same file loop,
// with none of the checks (no look-up of later inputs, no identity, no
// reports): open the input, open the output emptied, convert, close both.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "conversion.hpp"
#include "output.hpp"

int main(int argc, char **argv)
{
    conversion::buffers buffers = conversion::make_buffers();
    for (int i = 1; i < argc; ++i) {
        const std::string out = output::name_of(argv[i]);
        const int in_fd = ::open(argv[i], O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        (void)conversion::decode_source({in_fd}, {out_fd}, 0, buffers);
        ::close(in_fd);
        ::close(out_fd);
    }
    return 0;
}
