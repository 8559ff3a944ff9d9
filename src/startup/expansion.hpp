// What the start-up of a DOS program did before the program ran, done by
// the program itself where the system leaves it undone (on Windows):
// response files read and wildcard patterns replaced by the names that
// match them. Names follow Windows syntax here: "\" and "/" both end a
// folder, "X:" names a drive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "startup/command_line.hpp"

namespace startup {

// One argument of the run: the name that its messages show and its output
// name is formed from, and the path by which it is opened. The two differ
// only for a name that a pattern listed, opened through
// platform::verbatim_folder so that the system opens that very file; FOLDER
// is then the length of the folder, as typed, at the start of NAME.
struct argument {
    std::string name;
    std::string path;
    std::size_t folder = 0;
};

// The arguments of a run, and the identity of each response file that the
// start-up read for them: files that the run reads, like its inputs.
struct expanded {
    std::vector<argument> arguments;
    std::vector<platform::file_id> response_files;
};

// However the response files name each other, a run reads at most this
// many of them, and at most this much of their text in all.
inline constexpr std::size_t max_response_files = 2000;
inline constexpr std::size_t max_response_bytes = std::size_t{16} << 20;

// Expands the arguments that follow the program's name. A word that begins
// with an unquoted "@" is replaced by the words of the file that it names,
// themselves expanded in turn; it stays as typed when that file cannot be
// read, is being read already further up (by whatever name), or would pass
// a bound above. A word that holds an unquoted wildcard is replaced by the
// names in its folder that match its last component (wildcard.hpp), in
// ascending byte order, "." and ".." never among them, the folder kept as
// typed; it stays as typed when nothing matches. The "??" of an NT
// spelling "\??\" is no pattern. A word that holds a NUL names no file
// (platform/files.hpp), and stays as typed.
expanded expand(std::vector<word> words);

// The argument list of a command line: the program's name, then the other
// words expanded.
expanded expand_command_line(std::string_view line);

} // namespace startup
