// What a Windows path leads to, whatever its spelling, and the form in
// which a listed name is opened as it is: plain functions over paths,
// tested on every system.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows_path.hpp"

namespace {

TEST(WindowsPath, LeadsToAVolumeByWhereItLeads)
{
    const struct {
        const char *whole;
        bool volume;
    } cases[] = {
        // Plain paths into a drive or a share.
        {"C:\\DIR\\A.GEN", true},
        {"\\\\server\\share\\A.GEN", true},
        {"\\\\server\\pipe\\x", false},
        {"\\\\server\\PIPE\\x", false},
        {"\\\\server\\mailslot\\x", false},
        {"\\\\server", false},
        // The device namespace, into a drive, a share or a volume.
        {"\\\\.\\C:\\DIR\\A.ASM", true},
        {"\\\\?\\c:\\DIR\\A.ASM", true},
        {"\\\\?\\UNC\\server\\share\\x", true},
        {"\\\\?\\unc\\server\\pipe\\x", false},
        {"\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\DIR\\A.ASM", true},
        {"\\\\.\\HarddiskVolume2\\A.ASM", true},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\A.ASM", true},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy3\\A.ASM", true},
        {"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition1\\A.ASM", true},
        {"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\share\\x", true},
        {"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\pipe\\x", false},
        {"\\\\?\\GLOBALROOT\\??\\C:\\A.ASM", true},
        {"\\\\.\\globalroot\\DosDevices\\UNC\\server\\share\\x", true},
        {"\\\\?\\GLOBALROOT\\??\\GLOBALROOT\\GLOBAL??\\C:\\A.ASM", true},
        // Devices, pipes and mailslots, and volumes themselves rather than
        // files on them.
        {"\\\\.\\COM1", false},
        {"\\\\.\\CON", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"\\\\.\\pipe\\decrush", false},
        {"\\\\?\\pipe\\decrush", false},
        {"\\\\.\\mailslot\\decrush", false},
        {"\\\\.\\C:", false},
        {"\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}", false},
        {"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\decrush", false},
        {"\\\\?\\GLOBALROOT\\Device\\Mailslot\\decrush", false},
        {"\\\\?\\GLOBALROOT\\Device\\ConDrv\\Console", false},
        {"\\\\?\\GLOBALROOT\\Device\\Null", false},
        {"\\\\?\\GLOBALROOT\\GLOBAL??\\pipe\\decrush", false},
        {"\\\\?\\GLOBALROOT", false},
        // Another device followed by a path, as Wine's own file names
        // outside every drive are: reached by the open, so looked up;
        // a device, a port or a pipe is not, whatever follows it.
        {"\\\\?\\unix\\tmp\\A.ASM", true},
        {"\\\\?\\unix", false},
        {"\\\\.\\Global\\C:\\A.ASM", true},
        {"\\\\?\\GLOBAL\\pipe\\decrush", false},
        {"\\\\.\\NUL\\x", false},
        {"\\\\.\\conout$\\x", false},
        {"\\\\.\\COM10\\x", false},
        {"\\\\.\\LPT\xC2\xB9\\x", false},
        {"\\\\.\\PhysicalDrive0\\x", false},
        {"\\\\.\\Tape0\\x", false},
        {"\\\\.\\\\x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.whole);
        EXPECT_EQ(platform::leads_to_a_volume(c.whole), c.volume);
    }
}

TEST(WindowsPath, ListedNamesOpenThroughTheFolderAsItIs)
{
    const struct {
        const char *whole;
        const char *prefix;
    } cases[] = {
        {"C:\\DIR", "\\\\?\\C:\\DIR\\"},
        {"C:\\", "\\\\?\\C:\\"},
        {"\\\\server\\share\\DIR", "\\\\?\\UNC\\server\\share\\DIR\\"},
        {"\\\\.\\C:\\DIR\\", "\\\\?\\C:\\DIR\\"},
        {"\\\\?\\C:\\DIR", "\\\\?\\C:\\DIR\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.whole);
        EXPECT_EQ(platform::verbatim_prefix(c.whole), c.prefix);
    }
}

} // namespace
