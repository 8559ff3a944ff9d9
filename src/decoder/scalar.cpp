// The scalar kernel: one byte at a time, as plainly as the conversion can be
// said. It is the reference that the tests hold every other kernel to, and
// the kernel of processors that have no vector one.
#include "byte.hpp"
#include "kernels.hpp"

namespace decoder {

const bool scalar_built = true;

std::size_t decode_scalar(const unsigned char *in, std::size_t size, unsigned char *out,
                          unsigned &column)
{
    ran("scalar");
    return static_cast<std::size_t>(decode_bytes(in, in + size, out, column) - out);
}

} // namespace decoder
