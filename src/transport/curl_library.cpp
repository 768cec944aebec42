#include "transport/curl_library.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/shared_library.h"
#include "transport/curl_api.h"

namespace transport {
namespace {

// OpenSSL's start-up flags (openssl/crypto.h, openssl/ssl.h; fixed since 1.1.0).
constexpr std::uint64_t kOpensslNoCryptoStrings = 0x00000001;
constexpr std::uint64_t kOpensslLoadConfig = 0x00000040;
constexpr std::uint64_t kOpensslNoSslStrings = 0x00100000;

// libcurl starts OpenSSL with every error string it has.  Started first
// without them, OpenSSL keeps to that: the first start decides, and libcurl's
// own later start changes nothing but what it adds.  The configuration file
// (and with it Debian's policy) is loaded as libcurl would.  A libcurl on
// another TLS library has no such function: nothing to do.
void startOpensslQuietly(void* library) {
  int (*initSsl)(std::uint64_t options, const void* settings) = nullptr;
  if (!base::resolve(library, "OPENSSL_init_ssl", initSsl)) return;
  initSsl(kOpensslNoCryptoStrings | kOpensslNoSslStrings | kOpensslLoadConfig, nullptr);
}

// GnuTLS comes with libcurl's own dependencies (LDAP, RTMP), which an HTTPS
// request never uses, and sets itself up as it loads unless this variable
// says the program will start it.  That set-up is work for nothing, and under
// a tight memory limit (GnuTLS 3.8) it fails, prints a line of its own and
// leaves the process to hang or crash.  Set for the load only (written, never
// read here): GnuTLS reads it then and nowhere else, and nothing after it does.
constexpr const char* kGnutlsWaitVariable = "GNUTLS_NO_IMPLICIT_INIT";

// A process out of memory ends through its new-handler (one line, one
// status); where none is installed the allocation fails as usual.
void reportOutOfMemory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

// A libcurl that cannot be mapped for want of address space ends the run as
// out of memory, before anything is sent.
base::Result<void*> openLibcurl() {
  const bool set = setenv(kGnutlsWaitVariable, "1", 1) == 0;
  auto library = base::openLibrary("libcurl.so.4", "libcurl");
  if (set) unsetenv(kGnutlsWaitVariable);
  if (library) return *library;
  if (library.error().outOfMemory) reportOutOfMemory();
  return base::fail(std::move(library.error().error));
}

void* opensslAllocate(std::size_t size, const char*, int) noexcept {
  void* block = std::malloc(size);
  if (block == nullptr && size != 0) reportOutOfMemory();
  return block;
}

void* opensslReallocate(void* block, std::size_t size, const char*, int) noexcept {
  void* moved = std::realloc(block, size);
  if (moved == nullptr && size != 0) reportOutOfMemory();
  return moved;
}

void opensslFree(void* block, const char*, int) noexcept { std::free(block); }

// OpenSSL 3.5 deadlocks when an allocation fails while it starts: its error
// path starts it again, inside the same once-only lock.  Its allocations are
// routed through functions that end the run the program's way instead.  This
// must come before OpenSSL allocates anything, so right after the load; a
// libcurl on another TLS library has no such function.
void routeOpensslAllocations(void* library) {
  using Allocate = void* (*)(std::size_t, const char*, int);
  using Reallocate = void* (*)(void*, std::size_t, const char*, int);
  using Free = void (*)(void*, const char*, int);
  int (*setMemoryFunctions)(Allocate, Reallocate, Free) = nullptr;
  if (!base::resolve(library, "CRYPTO_set_mem_functions", setMemoryFunctions)) return;
  setMemoryFunctions(&opensslAllocate, &opensslReallocate, &opensslFree);
}

base::Result<CurlApi> openCurl(OpensslErrorStrings errorStrings) {
  // Never closed: libcurl's global state lives until the process ends.
  void* library = TRY(openLibcurl());
  routeOpensslAllocations(library);
  CurlApi api{};
  const bool complete = base::resolve(library, "curl_global_init", api.globalInit) &&
                        base::resolve(library, "curl_easy_init", api.easyInit) &&
                        base::resolve(library, "curl_easy_setopt", api.easySetopt) &&
                        base::resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
                        base::resolve(library, "curl_easy_perform", api.easyPerform) &&
                        base::resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
                        base::resolve(library, "curl_easy_strerror", api.easyStrerror) &&
                        base::resolve(library, "curl_slist_append", api.slistAppend) &&
                        base::resolve(library, "curl_slist_free_all", api.slistFreeAll);
  if (!complete) return base::fail(base::ErrorKind::kNetwork, "load libcurl: a required function is missing");
  if (errorStrings == OpensslErrorStrings::kLeftOut) startOpensslQuietly(library);
  if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return base::fail(base::ErrorKind::kNetwork, "initialise libcurl failed");
  }
  return api;
}

}  // namespace

base::Result<const CurlApi*> loadCurl(OpensslErrorStrings errorStrings) {
  // A function-local static is initialised exactly once even if two threads race here.
  static base::Result<CurlApi> api = openCurl(errorStrings);
  if (!api) return base::fail(api.error());
  return &*api;
}

std::optional<TrustRoots> builtInTrustRoots(const CurlApi& api) {
  const std::unique_ptr<CURL, void (*)(CURL*)> handle(api.easyInit(), api.easyCleanup);
  char* file = nullptr;
  char* directory = nullptr;
  if (!handle || api.easyGetinfo(handle.get(), CURLINFO_CAINFO, &file) != CURLE_OK ||
      api.easyGetinfo(handle.get(), CURLINFO_CAPATH, &directory) != CURLE_OK) {
    return std::nullopt;
  }
  return TrustRoots{file != nullptr ? file : "", directory != nullptr ? directory : ""};
}

}  // namespace transport
