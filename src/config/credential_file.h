// Settings that systemd hands a service as a credential: the one place where
// a file that is not owner-only may still hold the token.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace config {

// Whether path names a file directly inside credentialsDirectory (the unit's
// $CREDENTIALS_DIRECTORY, absolute), as systemd's %d/<name> does.
[[nodiscard]] bool isInCredentialsDirectory(std::string_view path, std::string_view credentialsDirectory);

// Whether the open file is laid out as systemd 257 leaves a credential: its
// owner (root) and, through an access list, one other user may read it (the
// user this process runs as, the service's; for root, which checks the
// credential before the service starts, any one user), and nothing else is
// granted to anyone: no group, no others, no write but the owner's.  The
// token is as private as in an owner-only file that the service's user
// owned.  A file without an access list is judged by its mode alone.
[[nodiscard]] bool isPrivateCredential(int fd, const struct stat& status);

}  // namespace config
