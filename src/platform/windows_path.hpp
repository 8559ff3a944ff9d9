// What a Windows path leads to, and how to open a listed name so that the
// system keeps it as it is: plain functions over whole paths (as
// GetFullPathNameW makes them, in UTF-8), tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether the whole path WHOLE can lead to a file on a volume, judged by
// where it leads and not by how it is spelt: a path into a drive, a volume
// or a share, written plainly ("C:\X", "\\server\share\X") or through the
// device namespace ("\\.\C:\X", "\\?\UNC\server\share\X",
// "\\?\Volume{...}\X", "\\?\GLOBALROOT\Device\HarddiskVolume1\X"), or
// through another device of the device namespace followed by a path (Wine's
// "\\?\unix\tmp\X"), which the open would reach as well. Not a device
// ("\\.\COM1", "\\.\CON", "\\.\PhysicalDrive0"), a named pipe or a mailslot,
// local or on a server: opening one to look it up would take a pipe's
// connection.
bool leads_to_a_volume(std::string_view whole);

// The prefix that a name listed in the folder WHOLE is opened through,
// ending in "\": its "\\?\" form, in which the system neither drops a
// trailing dot or blank nor takes "CON" or "NUL" for a device.
std::string verbatim_prefix(std::string_view whole);

} // namespace platform
