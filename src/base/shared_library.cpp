#include "base/shared_library.h"

#include <cerrno>
#include <string_view>

namespace base {
namespace {

// The loader's words for a library it found but had no address space or
// memory for: glibc says which step failed and, as a rule, not why; a
// mapping fails for want of address space (ulimit -v), as the library trees
// are never mounted noexec.
bool outOfMemory(int error, std::string_view reason) {
  for (const std::string_view words :
       {"failed to map segment from shared object", "cannot map zero-fill pages", "Cannot allocate memory",
        "out of memory"}) {
    if (reason.find(words) != std::string_view::npos) return true;
  }
  return error == ENOMEM;
}

}  // namespace

std::expected<void*, LibraryFailure> openLibrary(const char* soname, const std::string& label) {
  errno = 0;
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const int error = errno;
    const char* said = dlerror();
    const std::string reason = said != nullptr ? said : "unknown reason";
    return std::unexpected(
        LibraryFailure{.error = {.kind = ErrorKind::kNetwork, .message = "load " + label + ": " + reason},
                       .outOfMemory = outOfMemory(error, reason)});
  }
  return library;
}

Result<void*> openSharedLibrary(const char* soname, const std::string& label) {
  auto library = openLibrary(soname, label);
  if (!library) return fail(std::move(library.error().error));
  return *library;
}

}  // namespace base
