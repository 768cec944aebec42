// Libraries that only a real send needs (libcurl, libidn2, libseccomp) are
// opened with dlopen when first used, never linked: linking them would cost
// every run, help and completion included, their start-up.
#pragma once

#include <dlfcn.h>

#include <string>

#include "base/error.h"

namespace base {

// Opens the library for the rest of the process (it is never closed).  The
// error reads "load <label>: " and the loader's reason; its kind is kNetwork,
// since only a send loads libraries, and one that cannot fails as a send that
// cannot connect.
[[nodiscard]] Result<void*> openSharedLibrary(const char* soname, const std::string& label);

// Points target at the library's function of that name; false when it has none.
template <typename Function>
bool resolve(void* library, const char* name, Function*& target) {
  target = reinterpret_cast<Function*>(dlsym(library, name));
  return target != nullptr;
}

}  // namespace base
