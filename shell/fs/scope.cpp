#include "shell/fs/scope.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "shell/core/paths.h"

namespace shell::fs {

namespace {

// The path as the refusal shows it; a NUL byte is written as "\0".
std::string printable(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) out.emplace_back(path.substr(start, i - start));
  }
  return out;
}

bool has_glob(std::string_view component) { return component.find_first_of("*?[") != std::string_view::npos; }

// Pattern components after the literal prefix against path components. As
// the usual glob rule has it, neither "*" nor "**" matches a component that
// starts with a dot: such a component must be named by the pattern.
bool match_rest(const std::vector<std::string>& rest, std::size_t ri, const std::vector<std::string>& comps,
                std::size_t ci) {
  if (ri == rest.size()) return ci == comps.size();
  const std::string& p = rest[ri];
  if (p == "**") {
    for (std::size_t skip = ci; skip <= comps.size(); ++skip) {
      if (match_rest(rest, ri + 1, comps, skip)) return true;
      if (skip < comps.size() && comps[skip].front() == '.') return false;
    }
    return false;
  }
  if (ci == comps.size()) return false;
  bool ok = has_glob(p) ? fnmatch(p.c_str(), comps[ci].c_str(), FNM_PERIOD) == 0 : p == comps[ci];
  return ok && match_rest(rest, ri + 1, comps, ci + 1);
}

// The real path of `prefix` (links and ".." resolved by the system), or
// nothing when some part of it does not exist or cannot be entered. The
// system walks the path once to open it and names what it opened; realpath()
// would look up every part again for each part, which a long path makes slow.
std::optional<std::string> real_path(const std::string& prefix) {
  const char* path = prefix.empty() ? "/" : prefix.c_str();
  const int fd = ::open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string out(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link, out.data(), out.size());
  ::close(fd);
  if (n > 0 && static_cast<std::size_t>(n) < out.size() && out[0] == '/') {
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  // No /proc: the system's own resolution.
  char* real = ::realpath(path, nullptr);
  if (!real) return std::nullopt;
  out = real;
  ::free(real);
  return out;
}

// A path the system can take: shorter than its limit (PATH_MAX counts the
// closing NUL), so no more parts than such a path holds.
bool fits_system_limit(std::string_view path) { return !path.empty() && path.size() < PATH_MAX; }

}  // namespace

ForbiddenPath::ForbiddenPath(std::string_view path) : std::runtime_error("forbidden path: " + printable(path)) {}

std::optional<std::string> normalize_absolute(std::string_view path) {
  if (!fits_system_limit(path) || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> kept;
  for (std::string& c : split_components(path)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(c));
  }
  std::string out;
  for (const std::string& c : kept) out += "/" + c;
  return out.empty() ? std::string("/") : out;
}

std::optional<std::string> resolve_path(std::string_view path, bool follow_last) {
  if (!fits_system_limit(path) || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> comps = split_components(path);
  std::string last;
  if (!follow_last && !comps.empty() && comps.back() != "." && comps.back() != "..") {
    last = std::move(comps.back());
    comps.pop_back();
  }
  // The longest prefix that exists, as the system resolves it; the rest,
  // which does not exist and so holds no links, is appended as written. A
  // prefix resolves only when every shorter one does, so it is searched by
  // halves: a few resolutions of the path, not one per part.
  auto prefix_of = [&comps](std::size_t n) {
    std::string prefix;
    for (std::size_t i = 0; i < n; ++i) prefix += "/" + comps[i];
    return prefix;
  };
  std::optional<std::string> base = real_path("/");
  if (!base) return std::nullopt;
  std::size_t n = 0;  // `base` resolves the first n parts
  std::size_t lo = 1, hi = comps.size();
  while (lo <= hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (std::optional<std::string> real = real_path(prefix_of(mid))) {
      base = std::move(real);
      n = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  std::string joined = *base;
  for (std::size_t i = n; i < comps.size(); ++i) joined += "/" + comps[i];
  if (!last.empty()) joined += "/" + last;
  // What the links led to must fit the system's limit as well.
  if (!fits_system_limit(joined)) return std::nullopt;
  return normalize_absolute(joined);
}

VariableResolver standard_variables(std::string identifier) {
  return [identifier = std::move(identifier)](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return paths::home_dir();
    if (name == "DOWNLOAD") return paths::download_dir();
    if (name == "DOCUMENT") return paths::document_dir();
    if (name == "DESKTOP") return paths::desktop_dir();
    if (name == "APPCONFIG") return paths::app_config_dir(identifier);
    if (name == "APPDATA") return paths::app_data_dir(identifier);
    if (name == "APPLOCALDATA") return paths::app_local_data_dir(identifier);
    if (name == "APPCACHE") return paths::app_cache_dir(identifier);
    if (name == "APPLOG") return paths::app_log_dir(identifier);
    return std::nullopt;
  };
}

std::vector<std::string> Scope::set_patterns(const std::vector<std::string>& patterns, const VariableResolver& vars) {
  std::vector<Entry> entries;
  std::vector<std::string> skipped;
  for (const std::string& pattern : patterns) {
    // "$NAME" or "$NAME/rest"
    std::size_t slash = pattern.find('/');
    std::string_view head = std::string_view(pattern).substr(0, slash);
    std::optional<std::string> folder;
    if (head.size() > 1 && head.front() == '$') folder = vars(head.substr(1));
    std::optional<std::string> base = folder ? resolve_path(*folder, true) : std::nullopt;
    if (!base) {
      skipped.push_back(pattern);
      continue;
    }
    Entry e;
    e.prefix = split_components(*base);
    if (slash != std::string::npos) {
      for (std::string& c : split_components(std::string_view(pattern).substr(slash))) {
        if (c == ".") continue;
        e.rest.push_back(std::move(c));
      }
    }
    // A folder that is itself a link is also reached by its own name.
    if (e.rest.empty())
      if (std::optional<std::string> own = resolve_path(*folder, false); own && *own != *base)
        entries.push_back(Entry{split_components(*own), {}});
    entries.push_back(std::move(e));
  }
  std::vector<std::vector<std::string>> roots;
  roots.reserve(entries.size());
  for (const Entry& e : entries) roots.push_back(e.prefix);
  std::lock_guard lock(mutex_);
  fixed_ = std::move(entries);
  fixed_roots_ = std::move(roots);
  return skipped;
}

void Scope::add_folder(std::string_view folder) {
  std::optional<std::string> base = resolve_path(folder, true);
  if (!base) return;
  std::optional<std::string> own = resolve_path(folder, false);
  Entry self{split_components(*base), {}};
  Entry direct{self.prefix, {"*"}};
  std::lock_guard lock(mutex_);
  if (own && *own != *base) {
    picked_roots_.push_back(split_components(*own));
    picked_.push_back(Entry{split_components(*own), {}});
  }
  picked_roots_.push_back(self.prefix);
  picked_.push_back(std::move(self));
  picked_.push_back(std::move(direct));
}

void Scope::add_file(std::string_view file) {
  std::optional<std::string> base = resolve_path(file, true);
  if (!base) return;
  std::optional<std::string> own = resolve_path(file, false);
  std::lock_guard lock(mutex_);
  if (own && *own != *base) picked_.push_back(Entry{split_components(*own), {}});
  picked_.push_back(Entry{split_components(*base), {}});
}

bool Scope::matches(const Entry& entry, const std::vector<std::string>& comps) {
  if (comps.size() < entry.prefix.size()) return false;
  for (std::size_t i = 0; i < entry.prefix.size(); ++i)
    if (comps[i] != entry.prefix[i]) return false;
  return match_rest(entry.rest, 0, comps, entry.prefix.size());
}

bool Scope::matches_any(const std::string& resolved) const {
  std::vector<std::string> comps = split_components(resolved);
  std::lock_guard lock(mutex_);
  for (const Entry& e : fixed_)
    if (matches(e, comps)) return true;
  for (const Entry& e : picked_)
    if (matches(e, comps)) return true;
  return false;
}

std::optional<Scope::Resolved> Scope::allowed_path(std::string_view path) const {
  // The entry itself (its folder resolved), which is what a command acts on,
  // and what it leads to when it is a link: both must be inside.
  std::optional<std::string> entry = resolve_path(path, false);
  std::optional<std::string> target = resolve_path(path, true);
  if (!entry || !target || !matches_any(*entry) || !matches_any(*target)) return std::nullopt;
  return Resolved{std::move(*entry), std::move(*target)};
}

bool Scope::allows(std::string_view path) const { return allowed_path(path).has_value(); }

std::string Scope::check(std::string_view path) const {
  std::optional<Resolved> resolved = allowed_path(path);
  if (!resolved) throw ForbiddenPath(path);
  return std::move(resolved->entry);
}

std::string Scope::check_target(std::string_view path) const {
  std::optional<Resolved> resolved = allowed_path(path);
  if (!resolved) throw ForbiddenPath(path);
  return std::move(resolved->target);
}

std::string Scope::check_removal(std::string_view path) const {
  std::optional<Resolved> resolved = allowed_path(path);
  if (!resolved) throw ForbiddenPath(path);
  const std::vector<std::string> comps = split_components(resolved->entry);
  // A root at or below the path: `comps` is a prefix of it.
  auto holds = [&comps](const std::vector<std::string>& root) {
    return comps.size() <= root.size() && std::equal(comps.begin(), comps.end(), root.begin());
  };
  std::lock_guard lock(mutex_);
  if (std::any_of(fixed_roots_.begin(), fixed_roots_.end(), holds) ||
      std::any_of(picked_roots_.begin(), picked_roots_.end(), holds))
    throw ForbiddenPath(path);
  return std::move(resolved->entry);
}

}  // namespace shell::fs
