// Libraries that only a real send needs (libcurl, libidn2, libseccomp) are
// opened with dlopen when first used, never linked: linking them would cost
// every run, help and completion included, their start-up.
#pragma once

#include <dlfcn.h>

#include <expected>
#include <string>

#include "base/error.h"

namespace base {

// Why a library could not be opened.  The error reads "load <label>: " and
// the loader's reason; its kind is kNetwork, since only a send loads
// libraries, and one that cannot fails as a send that cannot connect.
struct LibraryFailure {
  Error error;
  // The library is there, but there was no address space or memory to map
  // it (ulimit -v): the run is out of memory, not short of a library.
  bool outOfMemory = false;
};

// Opens the library for the rest of the process (it is never closed).
[[nodiscard]] std::expected<void*, LibraryFailure> openLibrary(const char* soname, const std::string& label);

// As openLibrary, for a caller that takes every failure alike.
[[nodiscard]] Result<void*> openSharedLibrary(const char* soname, const std::string& label);

// Points target at the library's function of that name; false when it has none.
template <typename Function>
bool resolve(void* library, const char* name, Function*& target) {
  target = reinterpret_cast<Function*>(dlsym(library, name));
  return target != nullptr;
}

}  // namespace base
