#include "base/shared_library.h"

namespace ntfy {

base::Result<void*> openSharedLibrary(const char* soname, const std::string& label) {
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return base::fail(base::ErrorKind::kNetwork,
                      "load " + label + ": " + (reason ? reason : "unknown reason"));
  }
  return library;
}

}  // namespace ntfy
