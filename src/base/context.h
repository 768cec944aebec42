// A context travels down the call chain of one delivery.  It carries an
// optional deadline and a cancellation signal; waits and requests that take
// one end early with the context's own error when it ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace base {

using Clock = std::chrono::steady_clock;

// "context canceled" and "context deadline exceeded", returned by identity.
extern const Error ErrCanceled;
extern const Error ErrDeadlineExceeded;

class Context {
 public:
  // The root context: no deadline, never cancelled.
  static Context background();

  // The earliest deadline of this context and its ancestors, if any.
  std::optional<Clock::time_point> deadline() const;

  // Null while the context is live; ErrCanceled or ErrDeadlineExceeded after.
  Error err() const;

  // Blocks until `until` (then returns null) or until the context ends first
  // (then returns err()).  Safe to cancel from another thread meanwhile.
  Error waitUntil(Clock::time_point until) const;

  struct State;

 private:
  friend Context withDeadline(const Context&, Clock::time_point);
  friend std::pair<Context, std::function<void()>> withCancel(const Context&);
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// A child that ends at `deadline` at the latest, or when the parent ends.
Context withDeadline(const Context& parent, Clock::time_point deadline);
Context withTimeout(const Context& parent, Clock::duration timeout);

// A child and the function that cancels it (and its own children).
std::pair<Context, std::function<void()>> withCancel(const Context& parent);

}  // namespace base
