// Loaded into pelkor with LD_PRELOAD by resource_limits_e2e_test.cpp: memory
// runs out at a chosen moment, not wherever a limit happens to fall.
//  - FAIL_AT_SECCOMP=1: while pelkor opens libseccomp, its address space is
//    capped at what it uses, so that the library cannot be mapped, and only
//    then: whatever comes after has the memory it needs;
//  - FAIL_AT_LIBRARY=NAME: the same for the library whose name holds NAME;
//  - FAIL_FROM_BYTES=N: every allocation of N bytes or more fails, as once
//    an answer's head grows past what is left.
#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// glibc's own allocator, under its names.
extern "C" {
void* __libc_malloc(std::size_t size);                     // NOLINT(readability-identifier-naming)
void* __libc_calloc(std::size_t count, std::size_t size);  // NOLINT(readability-identifier-naming)
void* __libc_realloc(void* block, std::size_t size);       // NOLINT(readability-identifier-naming)
}

namespace {

std::size_t failFrom() {
  static const std::size_t kFrom = [] {
    const char* value = std::getenv("FAIL_FROM_BYTES");
    return value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
  }();
  return kFrom;
}

bool tooLarge(std::size_t size) { return failFrom() != 0 && size >= failFrom(); }

// The address space in use now, from /proc/self/status ("VmSize: 12345 kB").
rlim_t addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (tooLarge(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && tooLarge(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  if (tooLarge(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

extern "C" void* dlopen(const char* name, int flags) {
  using Open = void* (*)(const char*, int);
  static const auto kNext = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  const char* atLibrary = std::getenv("FAIL_AT_LIBRARY");
  if (atLibrary == nullptr && std::getenv("FAIL_AT_SECCOMP") != nullptr) atLibrary = "libseccomp";
  if (name == nullptr || atLibrary == nullptr || std::strstr(name, atLibrary) == nullptr) {
    return kNext(name, flags);
  }
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  const rlim_t inUse = addressSpaceInUse();
  const rlimit capped{inUse, before.rlim_max};
  setrlimit(RLIMIT_AS, &capped);
  void* library = kNext(name, flags);
  setrlimit(RLIMIT_AS, &before);
  return library;
}
