// The only file that talks to libidn2.  Like libcurl it is opened with dlopen,
// and only for a name that needs it; libcurl depends on it, so it is there
// wherever libcurl is.  libcurl could convert the name itself, but only from
// the character set of a UTF-8 locale, which this program never sets up.
#include "transport/ascii_host.h"

#include <idn2.h>

#include <algorithm>
#include <cstdint>

#include "base/shared_library.h"
#include "base/text.h"

namespace transport {
namespace {

struct IdnApi {
  decltype(&idn2_lookup_u8) lookup;
  decltype(&idn2_free) release;
};

base::Result<IdnApi> openIdn() {
  void* library = TRY(base::openSharedLibrary("libidn2.so.0", "libidn2"));
  IdnApi api{};
  if (!base::resolve(library, "idn2_lookup_u8", api.lookup) ||
      !base::resolve(library, "idn2_free", api.release)) {
    return base::fail(base::ErrorKind::kNetwork, "load libidn2: a required function is missing");
  }
  return api;
}

const base::Result<IdnApi>& idnApi() {
  static base::Result<IdnApi> api = openIdn();
  return api;
}

base::Result<std::string> convert(const IdnApi& api, const std::string& name) {
  const auto* input = reinterpret_cast<const std::uint8_t*>(name.c_str());
  std::uint8_t* output = nullptr;
  // The rules libcurl applies to the same name: UTS #46 without the
  // transitional mappings first, then with them for names that only IDNA2003 allowed.
  int code = api.lookup(input, &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (code != IDN2_OK) code = api.lookup(input, &output, IDN2_TRANSITIONAL);
  if (code != IDN2_OK) return base::fail(base::ErrorKind::kInvalidInput, "the host name has no ASCII form");
  std::string ascii(reinterpret_cast<const char*>(output));
  api.release(output);
  return ascii;
}

}  // namespace

base::Result<std::string> asciiHost(std::string_view host) {
  if (host.starts_with('[')) return std::string(host);
  const bool plain = std::none_of(host.begin(), host.end(),
                                  [](char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; });
  if (plain) return std::string(host);

  const IdnApi api = TRY(idnApi());
  return convert(api, base::percentDecoded(host));
}

}  // namespace transport
