# Cross-compiles pelkor for Linux on another Debian architecture with Debian's
# cross compiler (g++-<triplet>; scripts/install-deps cross-ARCH).  The
# architecture is Debian's name for it:
#
#   cmake -S . -B build-cross/armhf -G Ninja -DPELKOR_CROSS_ARCH=armhf \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux-gnu.cmake
#
# armhf, arm64, i386, ppc64el, s390x and riscv64.  The target's libraries
# come from Debian's multiarch packages (ARCH's libcurl, libseccomp and, for
# the tests, GoogleTest), or from a system of that architecture named by
# PELKOR_CROSS_SYSROOT (scripts/cross-sysroot: s390x, riscv64).  The
# result runs here under qemu-user, which is also CMake's emulator: the build
# runs it for the completion scripts, the tests run under it.
set(PELKOR_CROSS_ARCH "${PELKOR_CROSS_ARCH}" CACHE STRING "Debian architecture to build for")
set(PELKOR_CROSS_SYSROOT "${PELKOR_CROSS_SYSROOT}" CACHE PATH "a system of that architecture (empty: this one's multiarch)")
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELKOR_CROSS_ARCH PELKOR_CROSS_SYSROOT)

# Debian architecture: GNU triplet, multiarch directory, processor, qemu-user's name.
set(_pelkor_arch_arm64 aarch64-linux-gnu aarch64-linux-gnu aarch64 aarch64)
set(_pelkor_arch_armhf arm-linux-gnueabihf arm-linux-gnueabihf arm arm)
set(_pelkor_arch_i386 i686-linux-gnu i386-linux-gnu i686 i386)
set(_pelkor_arch_ppc64el powerpc64le-linux-gnu powerpc64le-linux-gnu ppc64le ppc64le)
set(_pelkor_arch_s390x s390x-linux-gnu s390x-linux-gnu s390x s390x)
set(_pelkor_arch_riscv64 riscv64-linux-gnu riscv64-linux-gnu riscv64 riscv64)
if(NOT DEFINED _pelkor_arch_${PELKOR_CROSS_ARCH})
  message(FATAL_ERROR "PELKOR_CROSS_ARCH: '${PELKOR_CROSS_ARCH}' is none of arm64, armhf, i386, ppc64el, s390x, riscv64")
endif()
list(GET _pelkor_arch_${PELKOR_CROSS_ARCH} 0 _pelkor_triplet)
list(GET _pelkor_arch_${PELKOR_CROSS_ARCH} 1 _pelkor_multiarch)
list(GET _pelkor_arch_${PELKOR_CROSS_ARCH} 2 _pelkor_processor)
list(GET _pelkor_arch_${PELKOR_CROSS_ARCH} 3 _pelkor_qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_pelkor_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${_pelkor_multiarch})

set(CMAKE_C_COMPILER ${_pelkor_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_pelkor_triplet}-g++)

# Debian's cross packages put the target's C library and libstdc++ below
# /usr/<triplet>; its multiarch packages put the rest in the multiarch
# directories of this system.  Only build tools may come from the host.
# A system of its own (scripts/cross-sysroot) gives the libraries the
# program loads and the tests link, and runs them; the compiler's own C
# library and C++ runtime still build them.
if(PELKOR_CROSS_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH /usr/${_pelkor_triplet} ${PELKOR_CROSS_SYSROOT})
  set(_pelkor_runtime_root ${PELKOR_CROSS_SYSROOT})
else()
  set(CMAKE_FIND_ROOT_PATH /usr/${_pelkor_triplet} /)
  set(_pelkor_runtime_root /)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${_pelkor_qemu} -L ${_pelkor_runtime_root})

# libcurl is only compiled against (the program loads libcurl.so.4 at run time),
# so the program alone needs curl's headers and no library of the target.
# Debian keeps them in an architecture directory for historical reasons, but
# since curl 7.62 they are the same on every architecture: curl/system.h picks
# its types from the compiler's own predefined macros.  So the host's copy
# serves, and the target's multiarch package is only preferred when it happens
# to be installed.  Only curl/ is exposed: the rest of a host architecture
# directory (bits/, sys/, asm/) must never reach the target's compile.
file(GLOB _pelkor_curl_dirs LIST_DIRECTORIES true /usr/include/*-linux-gnu*/curl)
list(FILTER _pelkor_curl_dirs EXCLUDE REGEX "/${_pelkor_multiarch}/")
if(EXISTS ${_pelkor_runtime_root}/usr/include/${_pelkor_multiarch}/curl/curl.h)
  list(PREPEND _pelkor_curl_dirs ${_pelkor_runtime_root}/usr/include/${_pelkor_multiarch}/curl)
endif()
if(_pelkor_curl_dirs)
  list(GET _pelkor_curl_dirs 0 _pelkor_curl_source)
  set(_pelkor_curl_root ${CMAKE_BINARY_DIR}/${_pelkor_processor}-curl)
  file(MAKE_DIRECTORY ${_pelkor_curl_root}/include)
  file(CREATE_LINK ${_pelkor_curl_source} ${_pelkor_curl_root}/include/curl SYMBOLIC)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${_pelkor_curl_root}/include)
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${_pelkor_curl_root}/include)
  # A second root, so that find_path(... curl/curl.h) and find_package(CURL)
  # find the headers too.
  list(APPEND CMAKE_FIND_ROOT_PATH ${_pelkor_curl_root})
endif()

# libseccomp's headers are the same on every architecture and lie in
# /usr/include itself: the second root names them too.
if(_pelkor_curl_dirs)
  foreach(_pelkor_header seccomp.h seccomp-syscalls.h)
    if(EXISTS /usr/include/${_pelkor_header} AND NOT EXISTS ${_pelkor_curl_root}/include/${_pelkor_header})
      file(CREATE_LINK /usr/include/${_pelkor_header} ${_pelkor_curl_root}/include/${_pelkor_header} SYMBOLIC)
    endif()
  endforeach()
endif()
