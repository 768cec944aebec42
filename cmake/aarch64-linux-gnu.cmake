# Cross-compiles pelkor for Linux on 64-bit Arm with Debian's cross compiler
# (g++-aarch64-linux-gnu; scripts/install-deps cross).
#
#   cmake -S . -B build-aarch64 -G Ninja -DPELKOR_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The result runs here under qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/src/pelkor
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Debian's cross packages put the target's C library and libstdc++ below this
# directory; only build tools may come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# libcurl is only compiled against (the program loads libcurl.so.4 at run time),
# so the build needs curl's headers and no arm64 library.  Debian keeps them in
# an architecture directory for historical reasons, but since curl 7.62 they are
# the same on every architecture: curl/system.h picks its types from the
# compiler's own predefined macros.  So the host's copy serves, and the
# multiarch arm64 package is only preferred when it happens to be installed.
# Only curl/ is exposed: the rest of a host architecture directory (bits/, sys/,
# asm/) must never reach an Arm compile.
file(GLOB _pelkor_curl_dirs LIST_DIRECTORIES true /usr/include/*-linux-gnu*/curl)
list(FILTER _pelkor_curl_dirs EXCLUDE REGEX "/aarch64-linux-gnu/")
if(EXISTS /usr/include/aarch64-linux-gnu/curl/curl.h)
  list(PREPEND _pelkor_curl_dirs /usr/include/aarch64-linux-gnu/curl)
endif()
if(_pelkor_curl_dirs)
  list(GET _pelkor_curl_dirs 0 _pelkor_curl_source)
  set(_pelkor_curl_root ${CMAKE_BINARY_DIR}/aarch64-curl)
  file(MAKE_DIRECTORY ${_pelkor_curl_root}/include)
  file(CREATE_LINK ${_pelkor_curl_source} ${_pelkor_curl_root}/include/curl SYMBOLIC)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${_pelkor_curl_root}/include)
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${_pelkor_curl_root}/include)
  # A second root, so that find_path(... curl/curl.h) and find_package(CURL)
  # find the headers too.
  list(APPEND CMAKE_FIND_ROOT_PATH ${_pelkor_curl_root})
endif()

# libseccomp's headers are the same on every architecture and lie in
# /usr/include itself, outside the Arm root: the second root names them too.
if(_pelkor_curl_dirs)
  foreach(_pelkor_header seccomp.h seccomp-syscalls.h)
    if(EXISTS /usr/include/${_pelkor_header} AND NOT EXISTS ${_pelkor_curl_root}/include/${_pelkor_header})
      file(CREATE_LINK /usr/include/${_pelkor_header} ${_pelkor_curl_root}/include/${_pelkor_header} SYMBOLIC)
    endif()
  endforeach()
endif()
