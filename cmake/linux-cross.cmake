# Cross-builds for Linux on another processor with Debian's cross g++ for
# DECRUSH_TRIPLE, and runs what it builds under qemu-user (DECRUSH_QEMU_NAME)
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

find_program(DECRUSH_QEMU ${DECRUSH_QEMU_NAME})
if(NOT DECRUSH_QEMU)
  message(FATAL_ERROR "${DECRUSH_QEMU_NAME} not found: this build runs its tests under it (on Debian: apt-get install qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${DECRUSH_QEMU} -L /usr/${DECRUSH_TRIPLE})
