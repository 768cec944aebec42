# Cross-compiles pelkor for Linux on 64-bit Arm: cmake/cross-linux-gnu.cmake
# for arm64, kept under its old name for the builds that name it.
#
#   cmake -S . -B build-aarch64 -G Ninja -DPELKOR_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The result runs here under qemu-user: qemu-aarch64 -L / build-aarch64/src/pelkor
set(PELKOR_CROSS_ARCH arm64 CACHE STRING "Debian architecture to build for")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
