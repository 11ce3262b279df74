# Cross-builds 64-bit Arm Linux programs with Debian's aarch64-linux-gnu compiler, against a root
# file system of Debian's arm64 packages (PELMORA_ARM64_SYSROOT, which scripts/arm64-build.sh
# makes), and runs them here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Made by scripts/arm64-build.sh into build-arm64/sysroot of this tree, or into
# PELMORA_ARM64_SYSROOT.
include(${CMAKE_CURRENT_LIST_DIR}/made_outside.cmake)
made_outside(PELMORA_ARM64_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-arm64/sysroot
             "Root file system of Debian's arm64 packages")
if(NOT IS_DIRECTORY "${PELMORA_ARM64_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  message(FATAL_ERROR "PELMORA_ARM64_SYSROOT (${PELMORA_ARM64_SYSROOT}) holds no arm64 libraries; "
                      "scripts/build-arm64 makes one")
endif()
# try_compile reads this file again in a project of its own, which is given only these.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMORA_ARM64_SYSROOT)
set(CMAKE_SYSROOT ${PELMORA_ARM64_SYSROOT})

# Headers, libraries and packages of the target only from the sysroot; programs from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# This machine's pkg-config, reading the sysroot's .pc files and putting their paths in it.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
unset(ENV{PKG_CONFIG_PATH})

# The statically linked qemu: a dynamically linked one would take the arm64 libraries of the
# tests' LD_PRELOAD for its own (scripts/arm64-build.sh chooses it, where a release names it
# qemu-aarch64). Its -L finds the program's loader and libraries in the sysroot.
find_program(PELMORA_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_QEMU_AARCH64} -L ${CMAKE_SYSROOT})
