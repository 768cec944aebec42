#include "config/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace config {
namespace {

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return base::isAsciiControl(c); });
}

// Every "%" must start a two-digit hexadecimal escape.
bool validEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || base::hexDigitValue(text[i + 1]) < 0 || base::hexDigitValue(text[i + 2]) < 0)
      return false;
    i += 2;
  }
  return true;
}

struct SchemeSplit {
  std::string_view scheme;
  std::string_view rest;
};

// A scheme is a letter followed by letters, digits, "+", "-" or "." up to the
// first ":".  Anything else before a ":" means there is no scheme at all; a
// ":" first of all is no URL.
std::optional<SchemeSplit> splitScheme(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (base::isAsciiLetter(c)) continue;
    if (base::isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return SchemeSplit{{}, text};
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      return SchemeSplit{text.substr(0, i), text.substr(i + 1)};
    }
    return SchemeSplit{{}, text};
  }
  return SchemeSplit{{}, text};
}

// Characters a user-information part may hold unescaped.
bool validUserinfo(std::string_view userinfo) {
  constexpr std::string_view kAllowed = "-._:~!$&'()*+,;=%@";
  return std::all_of(userinfo.begin(), userinfo.end(),
                     [&](char c) {
                       return base::isAsciiLetter(c) || base::isDigit(c) ||
                              kAllowed.find(c) != std::string_view::npos;
                     }) &&
         validEscapes(userinfo);
}

// Nothing at all, a lone ":" (the scheme's own port), or ":" and a decimal
// port from 1 to 65535, which goes into `url`.  A port no connection can use
// is a mistake in the setting, not a network failure worth retrying.
bool readOptionalPort(std::string_view colonPort, Url& url) {
  if (colonPort.empty()) return true;
  if (colonPort.front() != ':') return false;
  const std::string_view digits = colonPort.substr(1);
  if (digits.empty()) return true;
  constexpr unsigned kMaxPort = 65535;
  unsigned port = 0;
  for (const char c : digits) {
    if (!base::isDigit(c)) return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
    if (port > kMaxPort) return false;  // also stops an overflow on long digit runs
  }
  if (port == 0) return false;
  url.port = static_cast<std::uint16_t>(port);
  url.portSpelled = true;
  return true;
}

// A registered name: letters, digits, the unreserved and sub-delimiter marks,
// bytes of non-ASCII names, and escapes of non-ASCII bytes only.
bool validHostName(std::string_view name) {
  constexpr std::string_view kAllowed = "-._~!$&'()*+,;=\"<>";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '%') {
      // Only a non-ASCII byte may be escaped: its first digit is 8 or more.
      if (i + 2 >= name.size()) return false;
      if (base::hexDigitValue(name[i + 1]) < 8 || base::hexDigitValue(name[i + 2]) < 0) return false;
      i += 2;
    } else if (!(base::isAsciiLetter(c) || base::isDigit(c) || static_cast<unsigned char>(c) >= 0x80 ||
                 kAllowed.find(c) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

// "[address]" with an optional zone ("%25" and a name) inside the brackets.
bool validIpv6Literal(std::string_view bracketed) {
  std::string_view inside = bracketed.substr(1, bracketed.size() - 2);
  if (const auto zone = inside.find("%25"); zone != std::string_view::npos) {
    const std::string_view name = inside.substr(zone + 3);
    if (name.empty() || !validEscapes(name)) return false;
    inside = inside.substr(0, zone);
  }
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(inside).c_str(), &address) == 1;
}

// A bracketed IPv6 literal or a registered name, each with an optional port.
bool readHost(std::string_view host, Url& url) {
  std::string_view name = host;
  std::string_view colonPort;
  if (host.starts_with('[')) {
    const auto close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    colonPort = host.substr(close + 1);
    if (!validIpv6Literal(name)) return false;
  } else {
    // A second colon outside brackets cannot belong to a name or a port.
    if (const auto colon = host.find(':'); colon != std::string_view::npos) {
      name = host.substr(0, colon);
      colonPort = host.substr(colon);
    }
    if (!validHostName(name)) return false;
  }
  if (!readOptionalPort(colonPort, url)) return false;
  url.host = std::string(name);
  return true;
}

// The port a scheme connects to when none is spelled.
std::uint16_t defaultPort(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

bool parseAuthority(std::string_view authority, Url& url) {
  std::string_view host = authority;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    if (!validUserinfo(userinfo)) return false;
    url.user = std::string(userinfo);
    host = authority.substr(at + 1);
  }
  return readHost(host, url);
}

// Everything after the scheme and before the fragment.
bool parseRest(std::string_view rest, Url& url) {
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    url.hasEmptyQuery = true;
    rest.remove_suffix(1);
  } else if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.rawQuery = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (!rest.starts_with('/')) {
    // An opaque URL ("mailto:x") has no authority and no path to take.
    if (!url.scheme.empty()) return true;
    // "host:port/..." without a scheme would read as a scheme; refuse it.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) return false;
  }
  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const auto slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (!parseAuthority(authority, url)) return false;
  }
  if (!validEscapes(rest)) return false;
  url.path = std::string(rest);
  return true;
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
  // Control characters are refused anywhere, so none can reach a request line.
  if (hasControlByte(text)) return std::nullopt;
  Url url;
  std::string_view rest = text;
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(text.substr(hash + 1));
    if (!validEscapes(url.fragment)) return std::nullopt;
    rest = text.substr(0, hash);
  }
  const auto split = splitScheme(rest);
  if (!split) return std::nullopt;
  url.scheme = std::string(split->scheme);
  std::ranges::transform(url.scheme, url.scheme.begin(), base::lowerAscii);
  if (!parseRest(split->rest, url)) return std::nullopt;
  if (!url.portSpelled) url.port = defaultPort(url.scheme);
  return url;
}

std::string authority(const Url& url, std::string_view host) {
  std::string text(host);
  if (url.portSpelled) text += ":" + std::to_string(url.port);
  return text;
}

std::string authority(const Url& url) { return authority(url, url.host); }

}  // namespace config
