// What a trace line may show.  Every line of a trace passes through here,
// whoever wrote it (libcurl, the server, this program): the secrets the run
// handles are masked, the line is escaped so that it cannot steer a terminal
// or reorder what a reader sees, and it is bounded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace base {

// A run's secrets, as text a trace must never show.  A secret is masked
// wherever any piece of kSecretPiece bytes of it appears (ASCII case aside,
// so that %4a and %4A count alike); a shorter secret is masked where it
// appears whole, one under kShortestSecret bytes not at all, since it cannot
// be told apart from ordinary words.
class TraceSecrets {
 public:
  static constexpr std::size_t kSecretPiece = 6;
  static constexpr std::size_t kShortestSecret = 3;

  // Adds the text as it is, percent-encoded and, when it holds an escape, percent-decoded.
  void add(std::string_view secret);
  // For a secret that could not be added: every line is then withheld.
  void withholdAll() noexcept { withholdAll_ = true; }
  // The line with every run of secret bytes replaced by "***".
  std::string mask(std::string_view line) const;

 private:
  void addForm(std::string_view form);
  std::unordered_set<std::string> pieces_;  // folded to lower case
  std::vector<std::string> shortOnes_;      // folded to lower case
  bool withholdAll_ = false;
};

// Longer lines are cut here and end "…(N bytes more)".
inline constexpr std::size_t kTraceLineBytes = 400;

// The line a trace shows: masked, every code point that does not show as
// itself escaped (controls, bidirectional and zero-width characters, bytes
// that are not UTF-8), then bounded.
std::string traceLineShown(std::string_view line, const TraceSecrets& secrets);

}  // namespace base
