#pragma once
// The platform's path join as the interface relies on it: every part gets a
// separator unless it already ends in one, then the whole is read component
// by component — a leading root stays, "." is dropped, ".." removes the last
// component taken (never the root), repeated separators collapse. No trailing
// separator except for a bare root; an empty result is ".". A later part that
// starts with "/" does not restart the path.
#include <string>
#include <vector>

namespace shell::path {

std::string join(const std::vector<std::string>& parts);

// join({folder, name}) for many entry names of one folder (names as a listing
// gives them: no "/", never "." or ".."), with the folder read once.
class EntryPaths {
 public:
  explicit EntryPaths(std::string folder);
  std::string of(const std::string& name) const;

 private:
  std::string folder_;
  std::string joined_;
  // A folder ending in a backslash gets no separator: the name goes on its
  // last component, so each name is joined in full.
  bool each_;
};

}  // namespace shell::path
