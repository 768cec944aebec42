#include "transport/acceptance.h"

#include <atomic>

namespace transport {
namespace {

// Read by the new-handler, on whichever thread fails to allocate.
std::atomic<bool> accepted{false};

}  // namespace

void noteAccepted() noexcept { accepted.store(true); }

bool notificationAccepted() noexcept { return accepted.load(); }

}  // namespace transport
