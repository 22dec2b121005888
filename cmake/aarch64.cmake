# Cross build for the tablet: Linux on 64-bit ARM, with Debian's cross
# compilers and the arm64 -dev packages of the multiarch tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# Libraries and headers of the target only; programs (icupkg) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the arm64 .pc files, plus those of what was built for the
# tablet under the prefixes in TOLVANE_TABLET_PREFIX (scripts/build-tablet-curl,
# scripts/build-tablet-harfbuzz), a list.
# Checks that CMake compiles in-process read this file again: they get the
# prefix too, or they would reset the search path without it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_TABLET_PREFIX)
set(_pc /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
foreach(_prefix IN LISTS TOLVANE_TABLET_PREFIX)
  set(_pc ${_prefix}/lib/pkgconfig:${_pc})
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${_pc})
set(ENV{PKG_CONFIG_PATH} "")
