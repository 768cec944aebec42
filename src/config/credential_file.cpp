#include "config/credential_file.h"

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace config {
namespace {

// More entries than this is not a list systemd made; such a file is refused.
constexpr std::size_t kMaxEntries = 32;

struct Entry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;  // the named user or group, for ACL_USER and ACL_GROUP
};

}  // namespace

bool isInCredentialsDirectory(std::string_view path, std::string_view credentialsDirectory) {
  while (credentialsDirectory.size() > 1 && credentialsDirectory.ends_with('/'))
    credentialsDirectory.remove_suffix(1);
  if (!credentialsDirectory.starts_with('/') || credentialsDirectory == "/") return false;
  if (!path.starts_with(credentialsDirectory) || path.size() <= credentialsDirectory.size() + 1 ||
      path[credentialsDirectory.size()] != '/')
    return false;
  const std::string_view name = path.substr(credentialsDirectory.size() + 1);
  return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

bool isPrivateCredential(int fd, const struct stat& status) {
  // The owner is not compared, as for an owner-only file: under the unit's
  // PrivateUsers= root's file shows as the overflow user's.
  if ((status.st_mode & 007) != 0) return false;

  std::array<unsigned char, sizeof(posix_acl_xattr_header) + kMaxEntries * sizeof(posix_acl_xattr_entry)>
      list{};
  const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", list.data(), list.size());
  // No access list (or a file system without them): the mode bits are the whole truth.
  if (size < 0) return (status.st_mode & 077) == 0;
  const auto bytes = std::span(list).first(static_cast<std::size_t>(size));
  if (bytes.size() < sizeof(posix_acl_xattr_header) ||
      (bytes.size() - sizeof(posix_acl_xattr_header)) % sizeof(posix_acl_xattr_entry) != 0)
    return false;
  posix_acl_xattr_header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION) return false;

  std::array<Entry, kMaxEntries> entries{};
  std::size_t count = 0;
  std::uint16_t mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
  for (std::size_t offset = sizeof header; offset < bytes.size(); offset += sizeof(posix_acl_xattr_entry)) {
    posix_acl_xattr_entry raw{};
    std::memcpy(&raw, bytes.data() + offset, sizeof raw);
    entries[count] = Entry{le16toh(raw.e_tag), le16toh(raw.e_perm), le32toh(raw.e_id)};
    if (entries[count].tag == ACL_MASK) mask = entries[count].permissions;
    ++count;
  }
  int readers = 0;
  for (const Entry& entry : std::span(entries).first(count)) {
    const std::uint16_t granted = entry.permissions & mask;
    switch (entry.tag) {
      case ACL_USER_OBJ:
      case ACL_MASK:
        break;
      case ACL_USER:
        // The one user the service runs as, reading only.  That is this
        // process's user, or any one user for root, whose privileged step
        // judges the credential before the service's user reads it: a list
        // that lets another user read the token is never the service's own.
        if (granted == 0) break;
        if (granted != ACL_READ || (::geteuid() != 0 && entry.id != ::geteuid()) || ++readers > 1)
          return false;
        break;
      case ACL_GROUP_OBJ:
      case ACL_GROUP:
        if (granted != 0) return false;
        break;
      case ACL_OTHER:
        if (entry.permissions != 0) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace config
