# arm64 (aarch64) Linux, with Debian's g++-aarch64-linux-gnu and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DECRUSH_TRIPLE aarch64-linux-gnu)
set(DECRUSH_QEMU_NAME qemu-aarch64)
set(DECRUSH_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
