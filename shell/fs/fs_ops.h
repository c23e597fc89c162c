#pragma once
// The disk operations behind the file-system commands. Paths are absolute and
// already checked against the scope. Failures throw FsError with the system's
// reason. None of them follows a symbolic link it finds inside a folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell::fs {

class FsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

// True when anything (a dangling link included) has this name.
bool path_exists(const std::string& path);

// Without `recursive` the parent must exist and the folder must not; with it
// every missing level is made and an existing folder is fine.
void make_dir(const std::string& path, bool recursive);

// The folder's direct entries as lstat sees them, in no set order.
std::vector<DirEntry> list_dir(const std::string& path);

// The entries `names` lead to from `folder`, one below the other, as lstat
// sees them (what a listing of each folder on the way would say of them):
// the answer stops after the first link, which is never followed, and before
// the first name that is not there. `enter` is given each folder before it is
// looked into and answers the path to look into (the scope check); `folder`
// itself may be reached through a link, as a listing's folder is. A folder on
// the way that cannot be read as one fails as its listing would ("read folder").
std::vector<DirEntry> lstat_components(const std::string& folder, const std::vector<std::string>& names,
                                       const std::function<std::string(const std::string&)>& enter);

// The whole content of a regular file.
// Refuses a file larger than `max_bytes` with "failed to read file `{path}`:
// the file is larger than {N} bytes" before reading any of it.
std::string read_file(const std::string& path, std::size_t max_bytes = SIZE_MAX);

// Replaces the file's content in one step: the bytes go to a temporary file
// beside it, are flushed to disk, and the temporary file is renamed over the
// target. The target's permission bits are kept; a new file gets 0666 less the
// umask. On any failure the old file stays as it was and the temporary file
// is removed. Writes of one path run one after another.
//
// A file whose owner may not write it (no user write bit) is never replaced,
// whoever runs the program, root included: "failed to write file `{path}`:
// the file is read-only". A symbolic link is never replaced either: callers
// resolve links first and hand the file itself, so a link found at `path`
// (one that leads nowhere, or one a caller did not resolve) stays as it is
// and the write fails.
//
// With OnExisting::Refuse the file must not exist yet: the temporary file
// takes the name only if it is still free when the write ends, so nothing
// that appeared meanwhile is replaced ("File exists").
struct WriteHooks {
  std::function<void()> before_rename;  // tests: runs after the data is on disk
};
enum class OnExisting { Replace, Refuse };
// A write that was cut short leaves its temporary file behind; the next write
// of that path removes it, and listings never show such files.
void write_file_atomic(const std::string& path, std::string_view data, const WriteHooks* hooks = nullptr,
                       OnExisting existing = OnExisting::Replace);

// True for the name of a write's temporary file (".<name>.<16 hex>.tmp").
bool is_write_temp_name(std::string_view name);

// A file or link is unlinked; a folder is removed when empty, or with
// everything in it when `recursive`. Links inside are unlinked, never followed.
// `admit`, when given, is shown the path of every entry below the folder
// (the folder's path and the names on the way) and throws to refuse it: all
// of them are shown before anything is removed, and each once more before it
// is removed, so nothing is taken when any of them is refused.
using RemoveAdmit = std::function<void(const std::string& below)>;
void remove_path(const std::string& path, bool recursive, const RemoveAdmit& admit = {});

// Moves an entry; never replaces an existing entry at `to`. A move onto the
// entry's own path succeeds and changes nothing.
void rename_no_replace(const std::string& from, const std::string& to);

// What a file is now, following a link to its end: enough to tell whether it
// changed since it was last read or written (another program wrote it).
struct FileFacts {
  bool is_file = false;
  bool is_directory = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // last modification, nanoseconds since the epoch
  std::uint64_t ino = 0;
};
FileFacts stat_path(const std::string& path);

}  // namespace shell::fs
