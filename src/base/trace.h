// An opt-in diagnostic trace: one line per fact, in the order things happen.
// Code that knows a fact is handed a Trace and states it; whoever made the
// Trace decides where the lines go.  A Trace made by default is off: a line
// given as a function is then never even composed, so a run without a trace
// pays one test per fact.  A trace never changes a run: a line that cannot be
// composed or written is dropped.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class Trace {
 public:
  // Receives each line without its line ending.
  using Sink = std::function<void(std::string_view line)>;

  Trace() = default;
  explicit Trace(Sink sink) : sink_(std::move(sink)) {}

  explicit operator bool() const { return static_cast<bool>(sink_); }

  void operator()(std::string_view line) const noexcept {
    if (!sink_) return;
    try {
      sink_(line);
    } catch (...) {  // a trace that fails must not end the run
    }
  }

  // `compose` returns the line; it runs only when the trace is on.
  template <std::invocable Compose>
  void operator()(Compose&& compose) const noexcept {
    if (!sink_) return;
    try {
      const std::string line = compose();
      sink_(line);
    } catch (...) {
    }
  }

 private:
  Sink sink_;
};

}  // namespace base
