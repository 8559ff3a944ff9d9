# armhf (32-bit ARM, hard float) Linux, with Debian's g++-arm-linux-gnueabihf
# and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DECRUSH_TRIPLE arm-linux-gnueabihf)
set(DECRUSH_QEMU_NAME qemu-arm)
set(DECRUSH_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
