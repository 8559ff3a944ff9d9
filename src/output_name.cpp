/*
 * Forms output names and measures them in characters.
 */
#include "output_name.hpp"

#include "text/utf.hpp"

namespace naming {

std::string output_name(std::string_view arg)
{
    // Without a dot, npos keeps the whole argument.
    return std::string(arg.substr(0, arg.find('.'))).append(".ASM");
}

bool fits(std::string_view name) { return utf::characters(name) <= max_output_name; }

} // namespace naming
