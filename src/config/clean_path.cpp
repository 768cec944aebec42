/*
 * Splits the path at slashes, keeps a stack of elements and joins what is left, without consulting
 * the file system.
 */
#include "config/clean_path.h"

#include <vector>

namespace config {

std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A leading ".." that was kept cannot be cancelled by the next: "a/../../b" drops a, keeps
      // the second ".." and gives "../b", while "/a/../../b" gives "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);  // a relative path may climb above its start; "/.." is "/"
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) clean += '/';
    clean += kept[i];
  }
  return clean.empty() ? "." : clean;
}

}  // namespace config
