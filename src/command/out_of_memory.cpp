#include "command/out_of_memory.h"

#include <unistd.h>

#include <atomic>
#include <new>

#include "command/exit_status.h"
#include "transport/acceptance.h"

namespace command {
namespace {

// Atomics: the handler runs on whichever thread fails to allocate, and takes no lock.
std::atomic<int> outOfMemoryFd{2};
std::atomic<int> outOfMemoryStatus{kExitUsage};
std::atomic<int> confirmationFd{-1};

// Called by operator new when it finds no memory.  Nothing here allocates;
// the write's result cannot change the status, so it is ignored.
[[noreturn]] void endOnOutOfMemory() {
  if (outOfMemoryStatus.load() == kExitDelivery && transport::notificationAccepted()) {
    // The server has the notification: the run ends as the delivery it is.
    static constexpr char kSent[] = "notification sent\n";
    if (const int fd = confirmationFd.load(); fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, kSent, sizeof kSent - 1);
    }
    ::_exit(kExitOk);
  }
  static constexpr char kLine[] = "pelkor: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(outOfMemoryFd.load(), kLine, sizeof kLine - 1);
  ::_exit(outOfMemoryStatus.load());
}

}  // namespace

void exitOnOutOfMemory(int errorFd) {
  outOfMemoryFd.store(errorFd);
  outOfMemoryStatus.store(kExitUsage);
  confirmationFd.store(-1);
  std::set_new_handler(endOnOutOfMemory);
}

void markDeliveryUnderWay(int confirmation) {
  confirmationFd.store(confirmation);
  outOfMemoryStatus.store(kExitDelivery);
}

}  // namespace command
