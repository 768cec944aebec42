// pelkor: send one private push notification to an ntfy topic.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/dependencies.h"
#include "command/front_end.h"
#include "command/out_of_memory.h"

namespace {

// A terminal or the null device counts; a pipe, a file, a socket or a closed
// descriptor does not.
bool standardInputIsCharDevice() {
  struct stat status{};
  return fstat(0, &status) == 0 && S_ISCHR(status.st_mode);
}

// Variables that would make the TLS stack write a file of its own: the TLS
// key log (libcurl, OpenSSL 3.5 and later, GnuTLS) gives whoever reads it the
// session keys, and so the token in a captured request; the Kerberos trace
// would record any negotiation.  They are removed before any library is
// loaded, since some read them while initialising.  Trusted roots
// (SSL_CERT_FILE, SSL_CERT_DIR) and the proxy variables are only read and stay.
constexpr const char* kFileWritingVariables[] = {"SSLKEYLOGFILE", "KRB5_TRACE"};

// The one place the program reads its environment; everything below is
// handed this lookup.  An unset variable reads as empty.
std::string processVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

// Runs before any static object is made, so that an allocation that fails
// that early (in a static object or a library's start-up) still ends in one
// line and a status.  101 is the first priority left to programs.
[[gnu::constructor(101)]] void endRunOnOutOfMemory() { command::exitOnOutOfMemory(2); }

}  // namespace

int main(int argc, char** argv) {
  // The token may sit in the environment from the start and is read into
  // memory to send it: no core dump may show it, and no other process of the
  // same user may attach and read it.  First, before anything is read.
  prctl(PR_SET_DUMPABLE, 0L, 0L, 0L, 0L);
  // A closed output pipe must not kill the run: a failed write is ignored and
  // the exit status still tells what happened.
  signal(SIGPIPE, SIG_IGN);
  // The same for an output file past the size limit (ulimit -f, as cron jobs
  // and service managers set it): the write fails instead.
  signal(SIGXFSZ, SIG_IGN);
  for (const char* name : kFileWritingVariables) unsetenv(name);
  const command::StandardStreams streams{.inputIsCharDevice = standardInputIsCharDevice()};
  // argc may be 0 (execve with an empty argv): no arguments then.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int status = command::run(args, streams, command::systemDependencies(processVariable));
#ifdef PELKOR_SANITIZE
  // The leak check runs at exit.
  return status;
#else
  // The outcome is written (straight to the descriptors, but stdio is flushed
  // in case anything used it).  What exit would still do, run destructors and
  // let libcurl, OpenSSL and the loader tear down, changes nothing outside
  // and costs a send a few per cent.
  if (std::fflush(nullptr) != 0) return status;
  _exit(status);
#endif
}
