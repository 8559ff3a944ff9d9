# Cross-builds for Linux on another processor with Debian's cross g++ for
# DECRUSH_TRIPLE, and runs its tests under qemu-user (DECRUSH_QEMU_NAME)
# with the target's libraries from /usr/DECRUSH_TRIPLE. Included by the
# toolchain file of each processor.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DECRUSH_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DECRUSH_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DECRUSH_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without qemu-user the program still builds; the top level tells whether
# the tests can then be built.
find_program(DECRUSH_QEMU ${DECRUSH_QEMU_NAME})
if(DECRUSH_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DECRUSH_QEMU} -L /usr/${DECRUSH_TRIPLE})
endif()
