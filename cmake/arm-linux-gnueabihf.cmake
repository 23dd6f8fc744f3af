# Cross-builds the door for 32-bit ARM Linux with hardware floating point
# (Raspberry Pi OS 32-bit) with Debian's cross compiler,
# g++-arm-linux-gnueabihf. Tests run under qemu-user, with the target's
# libraries from Debian's cross packages (the door itself is static and
# needs none).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# GCC notes, on every std::map of the tests, that parameter passing changed
# in GCC 7.1: nothing here links code built before that.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NEXTLOGON_QEMU qemu-arm)
if(NEXTLOGON_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NEXTLOGON_QEMU} -L /usr/arm-linux-gnueabihf)
endif()
