# 64-bit file offsets, inode numbers and times on every platform, not only
# where a distribution's build flags ask for them: on a 32-bit system without
# them readdir() fails with EOVERFLOW on a file system that hands out 64-bit
# inode numbers or directory positions (ext4, btrfs, XFS, NFS), and time_t
# ends in 2038.  Both are no-ops on 64-bit systems.  glibc has had the first
# for decades and takes the second from 2.34 on; it refuses _TIME_BITS=64
# without _FILE_OFFSET_BITS=64.
include(CheckCXXSourceCompiles)

add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)

set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <dirent.h>
#include <sys/types.h>
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8);
int main() { return 0; }
]] PELKOR_HAVE_LARGE_FILES)
if(NOT PELKOR_HAVE_LARGE_FILES)
  message(FATAL_ERROR "the C library offers no 64-bit file offsets and inode numbers (_FILE_OFFSET_BITS=64)")
endif()
check_cxx_source_compiles([[
#include <ctime>
static_assert(sizeof(std::time_t) == 8);
int main() { return 0; }
]] PELKOR_HAVE_TIME64)
if(NOT PELKOR_HAVE_TIME64)
  message(WARNING "the C library offers no 64-bit time_t (_TIME_BITS=64 needs glibc 2.34): times end in 2038")
endif()
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_QUIET)
