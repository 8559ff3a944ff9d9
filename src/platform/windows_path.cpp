#include "platform/windows_path.hpp"

#include <cctype>

namespace platform {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool starts_with_letters(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && same_letters(text.substr(0, prefix.size()), prefix);
}

// Splits off the first component of PATH: it is returned, PATH left after
// its "\". REST is false when no "\" followed it.
std::string_view take_component(std::string_view &path, bool &rest)
{
    const std::size_t cut = path.find('\\');
    rest = cut != std::string_view::npos;
    const std::string_view first = path.substr(0, cut);
    path = rest ? path.substr(cut + 1) : std::string_view{};
    return first;
}

bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "server\share\...": a share, unless it is a server's named pipes or
// mailslots.
bool share_leads_to_a_volume(std::string_view path)
{
    bool rest = false;
    const std::string_view server = take_component(path, rest);
    if (server.empty() || !rest)
        return false;
    const std::string_view share = take_component(path, rest);
    return !share.empty() && !same_letters(share, "pipe") && !same_letters(share, "mailslot");
}

// A volume's device, by its name in the object namespace's \Device folder
// or among the device namespace's links: "HarddiskVolume3",
// "HarddiskVolumeShadowCopy1", "CdRom0", "Floppy0".
bool is_volume_device(std::string_view name)
{
    for (const std::string_view kind :
         {"HarddiskVolumeShadowCopy", "HarddiskVolume", "CdRom", "Floppy"})
        if (starts_with_letters(name, kind))
            return all_digits(name.substr(kind.size()));
    return false;
}

bool device_leads_to_a_volume(std::string_view path);

// A name followed by digits alone: "COM1", "PhysicalDrive0".
bool numbered(std::string_view name, std::string_view kind)
{
    return starts_with_letters(name, kind) && all_digits(name.substr(kind.size()));
}

// A device of the device namespace that is no folder of files: the
// console, the null device, ports, whole disks and tapes, and the folders
// of named pipes and mailslots, whose open would take a connection. Any
// other name followed by a path is a file system's (Wine's "unix", for
// one) and is looked up as the open would reach it.
bool is_device(std::string_view name)
{
    for (const std::string_view device :
         {"CON", "CONIN$", "CONOUT$", "NUL", "PRN", "AUX", "pipe", "mailslot"})
        if (same_letters(name, device))
            return true;
    for (const std::string_view kind : {"COM", "LPT", "PhysicalDrive", "Tape", "Changer"})
        if (numbered(name, kind))
            return true;
    // COM and LPT with a superscript digit, which Windows counts as ports.
    for (const std::string_view kind : {"COM", "LPT"})
        for (const std::string_view digit : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
            if (name.size() == kind.size() + digit.size() && starts_with_letters(name, kind) &&
                name.ends_with(digit))
                return true;
    return false;
}

// A path in the object namespace, after "\\?\GLOBALROOT\".
bool object_leads_to_a_volume(std::string_view path)
{
    bool rest = false;
    const std::string_view folder = take_component(path, rest);
    if (!rest)
        return false;
    if (same_letters(folder, "??") || same_letters(folder, "GLOBAL??") ||
        same_letters(folder, "DosDevices"))
        return device_leads_to_a_volume(path);
    if (!same_letters(folder, "Device"))
        return false;
    const std::string_view device = take_component(path, rest);
    if (same_letters(device, "Mup") || same_letters(device, "LanmanRedirector"))
        return rest && share_leads_to_a_volume(path);
    // "Harddisk0\Partition1\..."
    if (starts_with_letters(device, "Harddisk") && all_digits(device.substr(8)) && rest) {
        const std::string_view partition = take_component(path, rest);
        return rest && starts_with_letters(partition, "Partition") &&
               all_digits(partition.substr(9));
    }
    return rest && is_volume_device(device);
}

// A path in the device namespace, after "\\.\" or "\\?\". Each step
// takes a component off, so a path that goes round through GLOBALROOT
// still comes to an end.
bool device_leads_to_a_volume(std::string_view path)
{
    bool rest = false;
    const std::string_view device = take_component(path, rest);
    if (device.size() == 2 && device[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(device[0])))
        return rest;
    if (same_letters(device, "UNC"))
        return rest && share_leads_to_a_volume(path);
    if (same_letters(device, "GLOBALROOT"))
        return rest && object_leads_to_a_volume(path);
    if (starts_with_letters(device, "Volume{") && device.ends_with('}'))
        return rest;
    // "Global" is the link to the device namespace itself.
    if (same_letters(device, "Global"))
        return rest && device_leads_to_a_volume(path);
    return rest && !device.empty() && !is_device(device);
}

bool is_device_namespace(std::string_view whole)
{
    return whole.size() >= 4 && whole[0] == '\\' && whole[1] == '\\' &&
           (whole[2] == '.' || whole[2] == '?') && whole[3] == '\\';
}

} // namespace

bool leads_to_a_volume(std::string_view whole)
{
    if (is_device_namespace(whole))
        return device_leads_to_a_volume(whole.substr(4));
    if (whole.starts_with("\\\\"))
        return share_leads_to_a_volume(whole.substr(2));
    return true;
}

std::string verbatim_prefix(std::string_view whole)
{
    std::string prefix;
    if (is_device_namespace(whole))
        prefix.append("\\\\?\\").append(whole.substr(4));
    else if (whole.starts_with("\\\\"))
        prefix.append("\\\\?\\UNC\\").append(whole.substr(2));
    else
        prefix.append("\\\\?\\").append(whole);
    if (!prefix.ends_with('\\'))
        prefix += '\\';
    return prefix;
}

} // namespace platform
