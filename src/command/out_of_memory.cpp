#include "command/out_of_memory.h"

#include <unistd.h>

#include <atomic>
#include <new>

#include "command/exit_status.h"

namespace command {
namespace {

// Atomics: the handler runs on whichever thread fails to allocate, and takes no lock.
std::atomic<int> outOfMemoryFd{2};
std::atomic<int> outOfMemoryStatus{kExitUsage};

// Called by operator new when it finds no memory.  Nothing here allocates;
// the write's result cannot change the status, so it is ignored.
[[noreturn]] void endOnOutOfMemory() {
  static constexpr char kLine[] = "pelkor: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(outOfMemoryFd.load(), kLine, sizeof kLine - 1);
  ::_exit(outOfMemoryStatus.load());
}

}  // namespace

void exitOnOutOfMemory(int errorFd) {
  outOfMemoryFd.store(errorFd);
  outOfMemoryStatus.store(kExitUsage);
  std::set_new_handler(endOnOutOfMemory);
}

void markDeliveryUnderWay() { outOfMemoryStatus.store(kExitDelivery); }

}  // namespace command
