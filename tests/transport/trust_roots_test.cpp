// Which roots a request trusts, decided on real files: regular files, links,
// FIFOs and devices in real directories.  The file contents do not matter
// here; only names and file types do.
#include "transport/trust_roots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "support/case_name.h"
#include "support/process.h"

namespace {

using transport::TrustPlan;
using transport::TrustRoots;

// Names below the test's directory; "" stays "" and absolute paths stay as
// they are, so that a table can name none, a fixture file or a device.
struct Names {
  std::string file;
  std::string directory;
};

struct PlanCase {
  const char* name;
  std::string fileVariable;
  std::string directoryVariable;
  Names system;
  Names first;
  std::optional<Names> fallback;
};

// bundle.pem, own.pem   regular files
// hashed/               lookup entries: a regular file and a link to own.pem
// plain/                roots under names no lookup opens
// revocations/          a revocation list's lookup entry only
// dangling/             a regular lookup entry and a link to nothing
// noted/                a FIFO under a name no lookup opens, beside a regular entry
// fifo/                 a FIFO under a lookup name (a later one: ".1")
// fifo-link/            a link to a FIFO under a lookup name with two digits
// revocation-fifo/      a FIFO under a revocation list's lookup name
// device/               a link to /dev/zero under a lookup name
// a.fifo                a FIFO
// The last three are writable by their group, so that a system directory is
// checked entry by entry whoever runs the tests (root included).
class TrustRootsTest : public testing::Test {
 protected:
  TrustRootsTest() {
    dir_.write("bundle.pem", "bundle");
    dir_.write("own.pem", "own");
    makeDirectory("hashed");
    dir_.write("hashed/0123abcd.0", "root");
    link("../own.pem", "hashed/89abcdef.0");
    makeDirectory("plain");
    dir_.write("plain/root.pem", "root");
    dir_.write("plain/0123ABCD.0", "upper-case hex is never looked up");
    makeDirectory("revocations");
    dir_.write("revocations/0123abcd.r0", "crl");
    makeDirectory("dangling");
    dir_.write("dangling/0123abcd.0", "root");
    link("nothing-here.pem", "dangling/89abcdef.0");
    makeDirectory("noted");
    dir_.write("noted/0123abcd.0", "root");
    fifo("noted/0123abcd.0.fifo");
    fifo("noted/notes");
    makeDirectory("fifo");
    dir_.write("fifo/0123abcd.0", "root");
    fifo("fifo/0123abcd.1");
    makeDirectory("fifo-link");
    dir_.write("fifo-link/0123abcd.0", "root");
    fifo("a.fifo");
    link("../a.fifo", "fifo-link/0123abcd.10");
    makeDirectory("revocation-fifo");
    dir_.write("revocation-fifo/0123abcd.0", "root");
    fifo("revocation-fifo/0123abcd.r0");
    makeDirectory("device");
    dir_.write("device/0123abcd.0", "root");
    link("/dev/zero", "device/89abcdef.0");
    for (const char* unsafe : {"fifo", "fifo-link", "device"}) writableByGroup(unsafe);
  }

  std::string at(const std::string& name) const {
    return name.empty() || name.front() == '/' ? name : dir_.path() + "/" + name;
  }
  // Each part of a colon-separated list.
  std::string atEach(const std::string& list) const {
    std::string result;
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t colon = std::min(list.find(':', start), list.size());
      if (start > 0) result += ":";
      result += at(list.substr(start, colon - start));
      start = colon + 1;
    }
    return result;
  }
  TrustRoots roots(const Names& names) const { return {at(names.file), atEach(names.directory)}; }

  base::Result<TrustPlan> plan(const PlanCase& c) const {
    return transport::planTrustRoots({at(c.fileVariable), atEach(c.directoryVariable), roots(c.system)});
  }

 private:
  void makeDirectory(const std::string& name) const {
    ASSERT_TRUE(std::filesystem::create_directory(at(name)));
  }
  void writableByGroup(const std::string& name) const { ASSERT_EQ(chmod(at(name).c_str(), 0775), 0) << name; }
  void link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
  }
  void fifo(const std::string& name) const { ASSERT_EQ(mkfifo(at(name).c_str(), 0600), 0) << name; }

 protected:
  // Made here rather than in the constructor: only root can give a directory
  // to root or to someone else.
  void makeUnsafeDirectory(const std::string& name, uid_t owner, mode_t mode) const {
    makeDirectory(name);
    dir_.write(name + "/0123abcd.0", "root");
    fifo(name + "/0123abcd.1");
    ASSERT_EQ(chown(at(name).c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
    ASSERT_EQ(chmod(at(name).c_str(), mode), 0) << name;
  }

  testsupport::TempDir dir_;
};

class TrustRootsPlan : public TrustRootsTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(TrustRootsPlan, ChoosesRootsAndFallback) {
  const PlanCase& c = GetParam();
  const auto planned = plan(c);
  ASSERT_TRUE(planned.has_value()) << planned.error().message;
  EXPECT_EQ(planned->first, roots(c.first));
  ASSERT_EQ(planned->fallback.has_value(), c.fallback.has_value());
  if (c.fallback) {
    EXPECT_EQ(*planned->fallback, roots(*c.fallback));
  }
}

const Names kSystem{"bundle.pem", "hashed"};

INSTANTIATE_TEST_SUITE_P(
    Sources, TrustRootsPlan,
    testing::Values(
        // Nothing set: the system's roots.
        PlanCase{
            "SystemDirectoryFirstThenBundle", "", "", kSystem, {"", "hashed"}, Names{"bundle.pem", "hashed"}},
        PlanCase{
            "SystemDirectoryWithoutBundle", "", "", {"missing.pem", "hashed"}, {"", "hashed"}, std::nullopt},
        PlanCase{
            "SystemBundleThatIsAFifoIsLeftOut", "", "", {"a.fifo", "hashed"}, {"", "hashed"}, std::nullopt},
        PlanCase{"NoSystemDirectory", "", "", {"bundle.pem", "missing"}, {"bundle.pem", ""}, std::nullopt},
        PlanCase{"SystemDirectoryWithoutLookupEntries",
                 "",
                 "",
                 {"bundle.pem", "plain"},
                 {"bundle.pem", "plain"},
                 std::nullopt},
        PlanCase{"RevocationListsAloneVerifyNoChain",
                 "",
                 "",
                 {"bundle.pem", "revocations"},
                 {"bundle.pem", "revocations"},
                 std::nullopt},
        PlanCase{"SystemDirectoryThatCouldBlockIsLeftOut",
                 "",
                 "",
                 {"bundle.pem", "fifo"},
                 {"bundle.pem", ""},
                 std::nullopt},
        PlanCase{"OnlyTheUnsafeSystemDirectoryIsLeftOut",
                 "",
                 "",
                 {"bundle.pem", "fifo:hashed"},
                 {"", "hashed"},
                 Names{"bundle.pem", "hashed"}},
        PlanCase{"NoSystemRootsAtAll", "", "", {"", ""}, {"", ""}, std::nullopt},
        PlanCase{"DanglingLinkIsNeverOpened",
                 "",
                 "",
                 {"bundle.pem", "dangling"},
                 {"", "dangling"},
                 Names{"bundle.pem", "dangling"}},
        PlanCase{"FifoUnderAnotherNameIsNeverOpened",
                 "",
                 "",
                 {"bundle.pem", "noted"},
                 {"", "noted"},
                 Names{"bundle.pem", "noted"}},
        // SSL_CERT_FILE alone: that file, with the system's directory beside it as before.
        PlanCase{"OwnFileBesideSystemDirectory", "own.pem", "", kSystem, {"own.pem", "hashed"}, std::nullopt},
        PlanCase{"OwnFileThroughALink",
                 "hashed/89abcdef.0",
                 "",
                 kSystem,
                 {"hashed/89abcdef.0", "hashed"},
                 std::nullopt},
        PlanCase{"OwnFileBesideUnsafeSystemDirectory",
                 "own.pem",
                 "",
                 {"bundle.pem", "device"},
                 {"own.pem", ""},
                 std::nullopt},
        // SSL_CERT_DIR: that directory first, then the bundle with it.
        PlanCase{"OwnDirectoryThenSystemBundle",
                 "",
                 "hashed",
                 {"bundle.pem", "plain"},
                 {"", "hashed"},
                 Names{"bundle.pem", "hashed"}},
        PlanCase{"OwnDirectoryThenOwnFile",
                 "own.pem",
                 "hashed",
                 kSystem,
                 {"", "hashed"},
                 Names{"own.pem", "hashed"}},
        PlanCase{"OwnDirectoryListInItsOrder",
                 "own.pem",
                 "plain:missing:hashed",
                 kSystem,
                 {"", "plain:hashed"},
                 Names{"own.pem", "plain:hashed"}},
        PlanCase{"OwnDirectoryWithoutLookupEntries",
                 "own.pem",
                 "plain",
                 kSystem,
                 {"own.pem", "plain"},
                 std::nullopt},
        PlanCase{"OwnDirectoryMissing", "", "missing", kSystem, {"bundle.pem", ""}, std::nullopt},
        PlanCase{"OwnDirectoryThatIsAFile", "", "own.pem", kSystem, {"bundle.pem", ""}, std::nullopt}),
    testsupport::CaseName());

struct RefusalCase {
  const char* name;
  std::string fileVariable;
  std::string directoryVariable;
};

class TrustRootsRefusal : public TrustRootsTest, public testing::WithParamInterface<RefusalCase> {};

// What the user named would block the run or cannot be what was meant.
TEST_P(TrustRootsRefusal, RefusesBeforeAnythingIsHandedOn) {
  const RefusalCase& c = GetParam();
  const auto planned = plan({c.name, c.fileVariable, c.directoryVariable, kSystem, {}, std::nullopt});
  ASSERT_FALSE(planned.has_value());
  EXPECT_TRUE(planned.error().message.starts_with("trusted roots: SSL_CERT_")) << planned.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TrustRootsRefusal,
    testing::Values(RefusalCase{"FileIsAFifo", "a.fifo", ""}, RefusalCase{"FileIsADevice", "/dev/zero", ""},
                    RefusalCase{"FileIsADirectory", "hashed", ""},
                    RefusalCase{"FileIsMissing", "missing.pem", ""},
                    RefusalCase{"FileIsAFifoBesideADirectory", "a.fifo", "hashed"},
                    RefusalCase{"DirectoryHoldsAFifo", "own.pem", "fifo"},
                    RefusalCase{"DirectoryHoldsALinkToAFifo", "", "fifo-link"},
                    RefusalCase{"DirectoryHoldsAFifoRevocationEntry", "", "revocation-fifo"},
                    RefusalCase{"DirectoryHoldsALinkToADevice", "", "device"},
                    RefusalCase{"OneDirectoryOfTheListIsUnsafe", "", "hashed:fifo"}),
    testsupport::CaseName());

// Listing needs read permission, a lookup only search permission: a directory
// that can be searched but not listed cannot be vouched for.
TEST_F(TrustRootsTest, RefusesAnOwnDirectoryThatCannotBeListed) {
  if (testsupport::rerunAsUnprivilegedUser()) return;
  ASSERT_EQ(chmod(at("hashed").c_str(), 0300), 0);
  const auto planned = plan({"unlisted", "", "hashed", kSystem, {}, std::nullopt});
  EXPECT_FALSE(planned.has_value());
  const auto system = plan({"unlisted system", "", "", kSystem, {}, std::nullopt});
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(system->first, roots({"bundle.pem", ""}));
}

}  // namespace

namespace {

// A system directory that only root can change is trusted as root keeps it:
// its names are listed, its entries not checked one by one.  Any other
// directory with the same FIFO in it keeps the full check.
struct OwnerCase {
  const char* name;
  uid_t owner;
  mode_t mode;
  bool systemDirectoryKept;
};

class TrustRootsOwner : public TrustRootsTest, public testing::WithParamInterface<OwnerCase> {};

TEST_P(TrustRootsOwner, ChecksEntriesUnlessOnlyRootCanChangeTheSystemDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to root or to another user";
  const OwnerCase& c = GetParam();
  makeUnsafeDirectory("store", c.owner, c.mode);

  const auto system = plan({c.name, "", "", {"bundle.pem", "store"}, {}, std::nullopt});
  ASSERT_TRUE(system.has_value()) << system.error().message;
  if (c.systemDirectoryKept) {
    EXPECT_EQ(system->first, roots({"", "store"}));
  } else {
    EXPECT_EQ(system->first, roots({"bundle.pem", ""}));
  }

  // Beside SSL_CERT_FILE, the same.
  const auto beside = plan({c.name, "own.pem", "", {"bundle.pem", "store"}, {}, std::nullopt});
  ASSERT_TRUE(beside.has_value()) << beside.error().message;
  EXPECT_EQ(beside->first, roots({"own.pem", c.systemDirectoryKept ? "store" : ""}));

  // Named by SSL_CERT_DIR, the same directory is always checked in full.
  const auto own = plan({c.name, "", "store", kSystem, {}, std::nullopt});
  EXPECT_FALSE(own.has_value());
}

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

INSTANTIATE_TEST_SUITE_P(Owners, TrustRootsOwner,
                         testing::Values(OwnerCase{"RootOnly", kRoot, 0755, true},
                                         OwnerCase{"RootOnlyUnreadableByOthers", kRoot, 0700, true},
                                         OwnerCase{"RootButGroupWritable", kRoot, 0775, false},
                                         OwnerCase{"RootButWritableByAll", kRoot, 0757, false},
                                         OwnerCase{"RootButStickyAndWritableByAll", kRoot, 01777, false},
                                         OwnerCase{"AnotherUser", kNobody, 0755, false}),
                         testsupport::CaseName());

}  // namespace
