# Cross-builds the door for 64-bit ARM Linux (Raspberry Pi OS 64-bit and
# other aarch64 boards) with Debian's cross compiler, g++-aarch64-linux-gnu.
# Tests run under qemu-user, with the target's libraries from Debian's
# cross packages (the door itself is static and needs none).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NEXTLOGON_QEMU qemu-aarch64)
if(NEXTLOGON_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NEXTLOGON_QEMU} -L /usr/aarch64-linux-gnu)
endif()
