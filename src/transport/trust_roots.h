// Which trusted roots a request is verified against.  The system's bundle
// holds every root in one file that the TLS library parses whole, about 20 ms
// per run; its hashed directory lets the library read only the one root a
// chain needs.  So the directory goes first and the bundle is kept for a chain
// that does not verify through it.
//
// Nothing handed on may block the run: a trusted-roots file must be a regular
// file, and no entry that the library may open in a directory may be a FIFO
// or a device (opening a FIFO waits for a writer, and no time limit can fire
// while the only thread waits there).  The check is made just before each
// request; whoever could change the store in between decides trust anyway.
// For the same reason a system directory that only root can change has its
// names listed but its entries not checked one by one (beside SSL_CERT_FILE
// it is not even listed): only root could plant a FIFO there.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace transport {

// Empty names none.
struct TrustRoots {
  std::string caFile;
  std::string caDirectory;  // or several, separated by colons
  bool operator==(const TrustRoots&) const = default;
};

struct TrustSources {
  std::string fileVariable;       // SSL_CERT_FILE; empty when unset
  std::string directoryVariable;  // SSL_CERT_DIR; empty when unset
  // The HTTP library's built-in bundle and directory; none when it cannot
  // tell them, and then its own choice stays in place.
  std::optional<TrustRoots> system;
};

struct TrustPlan {
  TrustRoots first;
  // The bundle together with the directory, tried once when a chain does not
  // verify through `first` alone.
  std::optional<TrustRoots> fallback;
  bool operator==(const TrustPlan&) const = default;
};

// Fails when SSL_CERT_FILE is not a regular file, or when a directory of
// SSL_CERT_DIR cannot be listed or holds a lookup entry that is not one,
// whoever owns it.  A built-in bundle or directory that is missing or unsafe
// (a built-in directory only root can change is safe once listed) is left out instead,
// as if the system had none; so is a directory of SSL_CERT_DIR that does not
// exist, where a lookup finds nothing anyway.
[[nodiscard]] base::Result<TrustPlan> planTrustRoots(const TrustSources& sources);

}  // namespace transport
