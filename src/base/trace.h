// An opt-in diagnostic trace: one line per fact, in the order things happen.
// Code that knows a fact is handed a Trace and states it; whoever made the
// Trace decides where the lines go.  A Trace made by default is off: a line
// given as a function is then never even composed, so a run without a trace
// pays one test per fact.  A trace never changes a run: a line that cannot be
// composed or written is dropped.  Every line is shown as trace_line.h says:
// the secrets the trace was told of masked, escaped, bounded.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/trace_line.h"

namespace base {

class Trace {
 public:
  // Receives each line as shown, without its line ending.
  using Sink = std::function<void(std::string_view line)>;

  Trace() = default;
  explicit Trace(Sink sink) : sink_(std::move(sink)), secrets_(std::make_shared<TraceSecrets>()) {}

  explicit operator bool() const { return static_cast<bool>(sink_); }

  // From now on no line of this trace, nor of any copy of it, shows the
  // secret or a piece of it.  Told before the first line that could hold it.
  void hide(std::string_view secret) const noexcept {
    if (!sink_) return;
    try {
      secrets_->add(secret);
    } catch (...) {  // a secret that cannot be held withholds every line instead
      secrets_->withholdAll();
    }
  }

  void operator()(std::string_view line) const noexcept {
    if (!sink_) return;
    try {
      sink_(traceLineShown(line, *secrets_));
    } catch (...) {  // a trace that fails must not end the run
    }
  }

  // `compose` returns the line; it runs only when the trace is on.
  template <std::invocable Compose>
  void operator()(Compose&& compose) const noexcept {
    if (!sink_) return;
    try {
      const std::string line = compose();
      sink_(traceLineShown(line, *secrets_));
    } catch (...) {
    }
  }

 private:
  Sink sink_;
  // Shared by every copy, so that a secret learnt late reaches them all.
  std::shared_ptr<TraceSecrets> secrets_;
};

}  // namespace base
