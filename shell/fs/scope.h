#pragma once
// Where the file-system commands may reach. The fixed entries come from the
// window's capability ("$HOME/**", "$APPDATA/*", ...); folders the user picks in
// the folder chooser join for the rest of the run and are never stored.
//
// Matching is on resolved paths: a path must be absolute; the real path of its
// longest existing part (links and ".." resolved by the system) with the rest
// appended is compared, component by component, with the entries, whose
// folders are resolved the same way, so a link inside the scope never leads
// out of it and a folder that is itself a link still works. The folder a
// variable stands for (or a picked folder) is matched literally, so "*" or "["
// in a home folder are plain characters; in the pattern text after it "*" is
// one component and "**" any number of them, and neither matches a component
// that starts with a dot (such files and folders need an entry that names them).
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell::fs {

// A refused path: the message is "forbidden path: " and the path.
class ForbiddenPath : public std::runtime_error {
 public:
  explicit ForbiddenPath(std::string_view path);
};

// The absolute, normalised form of `path` ("." and ".." resolved, repeated
// separators collapsed, no trailing separator), or nothing when the path is
// relative, empty, holds a NUL byte or is not shorter than the system's limit
// (PATH_MAX, 4,096 bytes). ".." never climbs above the root.
std::optional<std::string> normalize_absolute(std::string_view path);

// The resolved form of the absolute `path`: the real path of its longest
// existing prefix, the rest appended and normalised. With `follow_last` false
// the last component is kept as written (a link is the entry itself, not its
// target) unless it is "." or "..". Nothing for a relative path, a NUL, or a
// path (given or resolved) not shorter than the system's limit, which is
// refused before anything is resolved.
std::optional<std::string> resolve_path(std::string_view path, bool follow_last);

// The folder a pattern variable stands for ("HOME" → "/home/u"), or nothing.
using VariableResolver = std::function<std::optional<std::string>(std::string_view name)>;

// $HOME, $DOWNLOAD, $DOCUMENT, $DESKTOP and the application folders
// $APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG of `identifier`.
VariableResolver standard_variables(std::string identifier);

class Scope {
 public:
  Scope() = default;

  // Replaces the fixed entries. A pattern must start with a known variable;
  // others are skipped (and returned, so the caller can report them).
  std::vector<std::string> set_patterns(const std::vector<std::string>& patterns, const VariableResolver& vars);

  // Adds a picked folder and its direct entries for the rest of the run.
  void add_folder(std::string_view folder);
  // Adds one picked file.
  void add_file(std::string_view file);

  bool allows(std::string_view path) const;

  // The path to act on (its folder resolved) when the scope allows both it and
  // what it leads to; throws ForbiddenPath otherwise.
  std::string check(std::string_view path) const;

  // The file a write of `path` reaches: every link resolved, the last
  // component's too, under the same check as `check`. A link that leads
  // nowhere gives its own path.
  std::string check_target(std::string_view path) const;

  // The path a remove of `path` acts on, under the rules of `check`. The
  // folder a grant stands for (home, documents, a picked folder...) is never
  // removed, nor a folder that holds one: those are refused too.
  std::string check_removal(std::string_view path) const;

  // Whether an entry found below a checked folder is inside: `resolved` is
  // that folder's checked path and the names on the way, no link followed.
  bool allows_below(const std::string& resolved) const { return matches_any(resolved); }

 private:
  struct Entry {
    std::vector<std::string> prefix;  // literal components
    std::vector<std::string> rest;    // pattern components: "**", "*", or fnmatch text
  };
  static bool matches(const Entry& entry, const std::vector<std::string>& components);
  bool matches_any(const std::string& resolved) const;
  struct Resolved {
    std::string entry;   // the path with its folder resolved
    std::string target;  // and with its last component resolved too
  };
  std::optional<Resolved> allowed_path(std::string_view path) const;

  mutable std::mutex mutex_;
  std::vector<Entry> fixed_;
  std::vector<Entry> picked_;
  // The folders the grants stand for, as components.
  std::vector<std::vector<std::string>> fixed_roots_;
  std::vector<std::vector<std::string>> picked_roots_;
};

}  // namespace shell::fs
