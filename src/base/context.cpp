/*
 * Carries cancellation and deadlines down a tree of shared states, and lets a thread sleep until a
 * time or an earlier end. A new context takes the tighter deadline at creation, while cancellation
 * is pushed later from parent to children through weak pointers. Each state's mutex guards its
 * reason and child list; the deadline is fixed before the state is shared, so it is read without
 * the lock.
 */
#include "base/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace base {

const Error ErrCanceled = newError("context canceled");
const Error ErrDeadlineExceeded = newError("context deadline exceeded");

struct Context::State {
  std::optional<Clock::time_point> deadline;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Error cancelled;  // set once, by cancel
  std::vector<std::weak_ptr<State>> children;
};

namespace {

// The first reason stays; later calls return early. The child list is swapped out under the lock
// and walked after its release, so no two states' mutexes are held at once.
void cancel(const std::shared_ptr<Context::State>& state, const Error& reason) {
  std::vector<std::weak_ptr<Context::State>> children;
  {
    std::lock_guard lock(state->mutex);
    if (state->cancelled) return;
    state->cancelled = reason;
    children.swap(state->children);
  }
  state->changed.notify_all();
  for (const auto& weak : children) {
    if (auto child = weak.lock()) cancel(child, reason);
  }
}

std::shared_ptr<Context::State> childOf(const std::shared_ptr<Context::State>& parent,
                                        std::optional<Clock::time_point> deadline) {
  auto child = std::make_shared<Context::State>();
  child->deadline = parent->deadline;
  if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
  // Checking and registering under one lock means a concurrent cancel either finds the child in
  // the list or leaves its reason here to copy.
  std::lock_guard lock(parent->mutex);
  if (parent->cancelled) {
    child->cancelled = parent->cancelled;
  } else {
    // Without this pruning, a long-lived parent such as the background root would gather dead
    // entries.
    std::erase_if(parent->children, [](const auto& weak) { return weak.expired(); });
    parent->children.push_back(child);
  }
  return child;
}

Error errLocked(const Context::State& state, Clock::time_point now) {
  if (state.cancelled) return state.cancelled;
  if (state.deadline && now >= *state.deadline) return ErrDeadlineExceeded;
  return nullptr;
}

}  // namespace

Context Context::background() {
  static const auto root = std::make_shared<State>();
  return Context(root);
}

std::optional<Clock::time_point> Context::deadline() const { return state_->deadline; }

Error Context::err() const {
  std::lock_guard lock(state_->mutex);
  return errLocked(*state_, Clock::now());
}

Error Context::waitUntil(Clock::time_point until) const {
  std::unique_lock lock(state_->mutex);
  for (;;) {
    const auto now = Clock::now();
    if (Error ended = errLocked(*state_, now)) return ended;
    if (now >= until) return nullptr;
    // With until 10 s away and the deadline 3 s away, the sleep ends at 3 s and the next pass
    // returns ErrDeadlineExceeded. The loop also absorbs spurious wake-ups.
    const auto wakeAt = state_->deadline ? std::min(until, *state_->deadline) : until;
    state_->changed.wait_until(lock, wakeAt);
  }
}

Context withDeadline(const Context& parent, Clock::time_point deadline) {
  return Context(childOf(parent.state_, deadline));
}

Context withTimeout(const Context& parent, Clock::duration timeout) {
  return withDeadline(parent, Clock::now() + timeout);
}

std::pair<Context, std::function<void()>> withCancel(const Context& parent) {
  auto state = childOf(parent.state_, std::nullopt);
  // The returned function does not keep the state alive; once the state is gone, calling it does
  // nothing.
  std::weak_ptr<Context::State> weak = state;
  return {Context(state), [weak] {
            if (auto alive = weak.lock()) cancel(alive, ErrCanceled);
          }};
}

}  // namespace base
