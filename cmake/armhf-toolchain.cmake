# Cross-compiling for the board: 32-bit ARM with hardware float (armhf),
# Debian's cross compiler, and a Debian armhf system as sysroot (made by
# scripts/cross-build). Programs of the build (generators, tests) run under
# qemu-user with the sysroot's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZV_SYSROOT "$ENV{ZV_ARMHF_SYSROOT}" CACHE PATH "Debian armhf system used as sysroot")
if(NOT ZV_SYSROOT OR NOT EXISTS "${ZV_SYSROOT}/usr/lib/arm-linux-gnueabihf")
  message(FATAL_ERROR "ZV_SYSROOT must name a Debian armhf sysroot (scripts/cross-build makes one)")
endif()
set(CMAKE_SYSROOT ${ZV_SYSROOT})
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# 64-bit time and file offsets on the 32-bit board: a camera in service
# past January 2038 must still read the satellites' dates and name its files
# by them, and a recording may grow past 2 GiB on the card. No interface we
# use of the sysroot's libraries passes a time_t or off_t.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${ZV_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers from the sysroot's .pc files, with the sysroot prefixed.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZV_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} "${ZV_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${ZV_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
