#include "base/shared_library.h"

namespace base {

Result<void*> openSharedLibrary(const char* soname, const std::string& label) {
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return fail(ErrorKind::kNetwork, "load " + label + ": " + (reason ? reason : "unknown reason"));
  }
  return library;
}

}  // namespace base
