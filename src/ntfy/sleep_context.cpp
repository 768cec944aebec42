/*
 * Turns a pause into a base::Clock deadline; a non-positive one never consults the context.
 */
#include "ntfy/sleep_context.h"

namespace ntfy {

base::Error sleepContext(const base::Context& context, std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return nullptr;
  return context.waitUntil(base::Clock::now() + duration);
}

}  // namespace ntfy
