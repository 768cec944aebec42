/*
 * Prepares a trace line in a fixed order: escape, mask, then cut. Secrets are stored escaped and
 * in lower case, so they are looked for in a line that is already escaped. Cutting first could
 * leave the beginning of a secret too short to be recognised.
 */
#include "base/trace_line.h"

#include <algorithm>

#include "base/quote.h"
#include "base/text.h"

namespace base {
namespace {

std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

// Every byte but the unreserved ones, as a URL's user information holds a password.
std::string percentEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (isAsciiLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      appendHex(out, static_cast<unsigned char>(c), 2);
    }
  }
  return out;
}

// Cuts after at most kTraceLineBytes bytes, never inside a UTF-8 sequence.
std::string bounded(std::string text) {
  if (text.size() <= kTraceLineBytes) return text;
  // text[cut] is the first byte to be dropped; while it is a continuation byte, the cut moves back
  // to where its character starts.
  std::size_t cut = kTraceLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  const std::size_t more = text.size() - cut;
  text.resize(cut);
  return text + "\u2026(" + std::to_string(more) + " bytes more)";
}

}  // namespace

void TraceSecrets::add(std::string_view secret) {
  addForm(secret);
  // A URL may carry the secret encoded, "p@ss" as "p%40ss", and a secret given encoded may appear
  // decoded, so each form is noted.
  addForm(percentEncoded(secret));
  if (secret.find('%') != std::string_view::npos) addForm(percentDecoded(secret));
}

// Lines are masked once escaped, so a secret is held as a line would show it.
void TraceSecrets::addForm(std::string_view form) {
  if (form.size() < kShortestSecret) return;
  const std::string lower = folded(escapeNonGraphic(form));
  // Too short to fill one piece, so it is matched only as a whole.
  if (lower.size() < kSecretPiece) {
    if (std::find(shortOnes_.begin(), shortOnes_.end(), lower) == shortOnes_.end())
      shortOnes_.push_back(lower);
    return;
  }
  // Notes every overlapping window, so a fragment of piece length is recognised wherever it was
  // cut from. If pieces were four bytes, "abcdef" would give "abcd", "bcde" and "cdef".
  for (std::size_t at = 0; at + kSecretPiece <= lower.size(); ++at)
    pieces_.insert(lower.substr(at, kSecretPiece));
}

std::string TraceSecrets::mask(std::string_view line) const {
  if (withholdAll_) return "(line withheld: a secret could not be noted)";
  if (pieces_.empty() && shortOnes_.empty()) return std::string(line);
  // Folding keeps the length, so positions found here also hold in the line itself.
  const std::string lower = folded(line);
  std::vector<bool> secret(line.size(), false);
  const auto cover = [&](std::size_t from, std::size_t length) {
    std::fill_n(secret.begin() + static_cast<std::ptrdiff_t>(from), length, true);
  };
  if (!pieces_.empty()) {
    std::string piece(kSecretPiece, '\0');
    for (std::size_t at = 0; at + kSecretPiece <= lower.size(); ++at) {
      piece.assign(lower, at, kSecretPiece);
      if (pieces_.contains(piece)) cover(at, kSecretPiece);
    }
  }
  for (const std::string& whole : shortOnes_) {
    // Moves on by one byte so that overlapping matches are covered as well.
    for (std::size_t at = lower.find(whole); at != std::string::npos; at = lower.find(whole, at + 1)) {
      cover(at, whole.size());
    }
  }
  std::string out;
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (!secret[at]) {
      out += line[at];
    } else if (at == 0 || !secret[at - 1]) {
      out += "***";
    }
  }
  return out;
}

std::string traceLineShown(std::string_view line, const TraceSecrets& secrets) {
  return bounded(secrets.mask(escapeNonGraphic(line)));
}

}  // namespace base
