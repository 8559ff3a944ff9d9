// Files and their identity: the program's every call into the operating
// system that opens, reads, writes, lists or looks up a file lives behind
// these functions, with one implementation for POSIX and one for Windows.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// An open file: on POSIX a file descriptor, on Windows a handle.
struct file {
    std::intptr_t native = -1;
};

// What makes a file itself, whatever name, link or letter case leads to it:
// on POSIX the device and the inode, or for a device node the device that
// it stands for; on Windows the volume's serial number and the file's
// index, of 128 bits where the file system has them. The size and the
// time of the last change to the nanosecond (on Windows to 100 ns) tell
// the same file met through another mount or another drive letter, where
// the device or the serial number differs but the inode or index does not.
struct file_id {
    std::uint64_t volume = 0;
    std::uint64_t index_high = 0;
    std::uint64_t index = 0;
    // 'b' or 'c' for a block or character device node, else 0.
    char device = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    // On a view of another file system's files (FUSE, overlayfs), told by
    // the type of the file system that holds it. Such a view passes the
    // inode on, but may show a size and time older than the file's own:
    // FUSE keeps them for about a second.
    bool on_view = false;
    auto operator<=>(const file_id &) const = default;
};

// Whether A and B are one file: one index on one volume, or for a device
// node the same device; one index on two volumes of which one is a view;
// or one index, size and time of change on two volumes, as two drive
// letters over one disk show a file. A chance match can only refuse an
// output, never lose an input.
inline bool same_file(const file_id &a, const file_id &b)
{
    if (a.index != b.index || a.index_high != b.index_high || a.device != b.device)
        return false;
    if (a.volume == b.volume)
        return true;
    if (a.device != 0)
        return false;
    return a.on_view || b.on_view || (a.size == b.size && a.modified == b.modified);
}

// No name holds a NUL: every function below that takes a name fails for
// one that does, as for a name that leads to no file, rather than take
// the part before it for the name.

// The names in FOLDER; false when it cannot be listed.
bool list_folder(const std::string &folder, std::vector<std::string> &names);

// The prefix by which a name that list_folder gave for FOLDER opens that
// very file: on Windows the folder's whole "\\?\" form, since the
// system's path rules would drop a trailing dot or blank of the name and
// take "CON" for the console; elsewhere FOLDER itself.
std::string verbatim_folder(const std::string &folder);

// The identity of the file that NAME leads to, following links, without
// opening it for reading or writing; none when NAME leads to nothing that
// can be an input (no file, a folder, a socket) or to something without an
// identity of its own. On Windows only what can be a file on a volume is
// looked up: a device or a named pipe would be opened, and a pipe's only
// connection taken, by the look-up itself.
std::optional<file_id> identify(const std::string &name);

// Opens an existing file for reading raw bytes, and sets ID to the identity
// of the file opened, or to none when it has none, from the same look-up
// that refuses a directory (which opens on POSIX but holds no bytes to
// convert).
bool open_input(const std::string &name, file &in, std::optional<file_id> &id);

// What a look-up of an output's name, just before its open, found there.
enum class output_look_up { found_nothing, found_a_file };

enum class output_status { created, existing, failed };

// What the open of an existing output found out about the file opened.
struct existing_output {
    std::optional<file_id> id;
    // A regular file that holds bytes: one to empty. A device or FIFO is
    // written as it is, and an empty file is left alone (on ext4 a
    // truncate makes the later close wait for the data to reach the disk).
    bool holds_bytes = false;
};

// An output's open: how it went, the file open for writing unless it
// failed, and for an existing file what was found out about it.
struct opened_output {
    output_status status = output_status::failed;
    file out;
    existing_output found;
};

// Opens NAME for writing without emptying it: a new file when no file of
// that name exists, otherwise the existing one as it is. After a look-up
// that found a file of that name the open goes to it at once, instead of
// first trying to make it.
opened_output open_output(const std::string &name, output_look_up look_up);

// Empties an output that holds bytes.
bool empty_output(file out);

// Reads up to buf.size() bytes: the count read, 0 at the end of the data,
// or -1 when the read failed.
std::ptrdiff_t read_some(file in, std::span<unsigned char> buf);

// Writes all of DATA; false on any failed or short write.
bool write_all(file out, std::span<const unsigned char> data);

// Closes F; false when the system reports that buffered data was lost.
bool close(file f);

} // namespace platform
