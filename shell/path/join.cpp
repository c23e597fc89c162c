/*
 * Joins path parts purely as text, without looking at the file system: the parts become one
 * string, which is then rebuilt from its components. EntryPaths does this once for its folder and
 * afterwards only appends names, except where a trailing backslash forces the full join.
 */
#include "shell/path/join.h"

#include <utility>

namespace shell::path {

std::string join(const std::vector<std::string>& parts) {
  std::string whole;
  for (const std::string& p : parts) {
    whole += p;
    // An empty part still adds "/", so {"", "a"} gives the rooted "/a".
    if (p.empty() || (p.back() != '/' && p.back() != '\\')) whole += '/';
  }
  const bool rooted = !whole.empty() && whole.front() == '/';
  std::vector<std::string> kept;
  std::size_t i = 0;
  while (i < whole.size()) {
    while (i < whole.size() && whole[i] == '/') ++i;
    std::size_t start = i;
    while (i < whole.size() && whole[i] != '/') ++i;
    if (i == start) continue;
    std::string c = whole.substr(start, i - start);
    if (c == ".") continue;
    if (c == "..") {
      // With nothing left to remove, ".." has no effect: {"a", "..", "..", "b"} gives "b".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(c));
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += '/';
    out += kept[k];
  }
  return out.empty() ? "." : out;
}

EntryPaths::EntryPaths(std::string folder)
    : folder_(std::move(folder)), joined_(join({folder_})), each_(!folder_.empty() && folder_.back() == '\\') {}

std::string EntryPaths::of(const std::string& name) const {
  if (each_) return join({folder_, name});
  if (joined_ == ".") return name;
  return joined_.back() == '/' ? joined_ + name : joined_ + '/' + name;
}

}  // namespace shell::path
