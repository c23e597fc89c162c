// "plugin:fs|…": the file-system commands the interface uses. Every path is
// checked against the scope before anything on disk is touched.
#include <glib.h>

#include <exception>

#include "shell/core/args.h"
#include "shell/core/log.h"
#include "shell/fs/fs_ops.h"
#include "shell/fs/scope.h"
#include "shell/fs/trash.h"
#include "shell/path/join.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

// Runs `body` and answers the call with its result or its error text.
template <typename Body>
CommandEntry command(Body body) {
  return CommandEntry{RunOn::Worker, rejecting([body](Invocation& inv) { inv.resolve(body(inv)); })};
}

// Documents are small; a larger file is refused rather than held several
// times over on its way to the page.
constexpr std::size_t kMaxTextFileBytes = 64u * 1024 * 1024;

// Encodes straight into the answer's string, which then moves into the answer.
std::string to_base64(const std::string& bytes) {
  std::string out((bytes.size() / 3 + 1) * 4 + 4, '\0');
  gint state = 0, save = 0;
  gsize n = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, out.data(), &state,
                                 &save);
  n += g_base64_encode_close(FALSE, out.data() + n, &state, &save);
  out.resize(n);
  return out;
}

class FsPlugin final : public Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<fs::Scope> scope) : scope_(std::move(scope)) {}
  std::string name() const override { return "fs"; }

  void setup(AppHandle& app, const Json&) override {
    const ApplicationContext& ctx = app.context();
    for (const std::string& skipped :
         scope_->set_patterns(ctx.capability.fs_scope, fs::standard_variables(ctx.identifier)))
      ZLOG_WARN("shell::fs", "scope entry ignored (unknown folder variable): " + skipped);
  }

  std::map<std::string, CommandEntry> commands() override {
    auto checked_path = [scope = scope_](const Invocation& inv, std::string_view key) {
      return scope->check(decode_string(inv.command(), inv.args(), key));
    };
    return {
        {"exists",
         command([checked_path](Invocation& inv) -> Json { return fs::path_exists(checked_path(inv, "path")); })},
        {"mkdir", command([checked_path](Invocation& inv) -> Json {
           std::string path = checked_path(inv, "path");
           fs::make_dir(path, decode_optional_bool(inv.command(), inv.args(), "recursive"));
           return nullptr;
         })},
        {"read_dir", command([checked_path](Invocation& inv) -> Json {
           Json out = Json::array();
           for (const fs::DirEntry& e : fs::list_dir(checked_path(inv, "path")))
             out.push_back(Json{{"name", e.name},
                                {"isDirectory", e.is_directory},
                                {"isFile", e.is_file},
                                {"isSymlink", e.is_symlink}});
           return out;
         })},
        // The listing the file tree reads: each entry with its path, the join
        // of the folder as the page gave it and the entry's name, so the page
        // needs no join of its own per entry. The folder is checked like any
        // other path; links are reported as they are, never followed.
        {"read_dir_entries", command([checked_path](Invocation& inv) -> Json {
           const std::string checked = checked_path(inv, "path");
           const shell::path::EntryPaths paths(decode_string(inv.command(), inv.args(), "path"));
           Json out = Json::array();
           for (const fs::DirEntry& e : fs::list_dir(checked))
             out.push_back(Json{{"name", e.name},
                                {"isDirectory", e.is_directory},
                                {"isFile", e.is_file},
                                {"isSymlink", e.is_symlink},
                                {"path", paths.of(e.name)}});
           return out;
         })},
        // The entries on the way down from a folder to one path, as the
        // listings of its folders would report them, without reading any
        // listing: what the page needs to refuse a path that passes a link.
        // Every folder looked into is checked like any other path; `names`
        // are single entry names.
        {"lstat_components", command([scope = scope_](Invocation& inv) -> Json {
           const std::string folder = decode_string(inv.command(), inv.args(), "path");
           std::vector<std::string> names;
           for (const Json& n : decode_sequence(inv.command(), inv.args(), "names")) {
             if (!n.is_string())
               throw ArgsError(args_error_text(inv.command(), "names",
                                               "invalid type: " + describe_json_value(n) + ", expected a string"));
             const std::string name = n.get<std::string>();
             if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                 name.find('\0') != std::string::npos)
               throw ArgsError(args_error_text(inv.command(), "names", "not an entry name: " + debug_quote(name)));
             names.push_back(name);
           }
           Json out = Json::array();
           for (const fs::DirEntry& e :
                fs::lstat_components(folder, names, [&scope](const std::string& at) { return scope->check(at); }))
             out.push_back(Json{{"name", e.name},
                                {"isDirectory", e.is_directory},
                                {"isFile", e.is_file},
                                {"isSymlink", e.is_symlink}});
           return out;
         })},
        {"read_text_file", command([checked_path](Invocation& inv) -> Json {
           return to_base64(fs::read_file(checked_path(inv, "path"), kMaxTextFileBytes));
         })},
        {"write_text_file", command([scope = scope_](Invocation& inv) -> Json {
           // A document reached through a link is written into the file the
           // link leads to (the link stays), once that file is in the scope too.
           std::string target = scope->check_target(decode_string(inv.command(), inv.args(), "path"));
           std::string contents = decode_string(inv.command(), inv.args(), "contents");
           // "createNew": a new file only, never one that exists by then.
           bool create_new = decode_optional_bool(inv.command(), inv.args(), "createNew");
           fs::write_file_atomic(target, contents, nullptr,
                                 create_new ? fs::OnExisting::Refuse : fs::OnExisting::Replace);
           return nullptr;
         })},
        // A grant's own folder is never removed, and a folder only with
        // everything below it inside the scope (dot-files are not, unless
        // named): nothing is removed when anything is refused.
        {"remove", command([scope = scope_](Invocation& inv) -> Json {
           const std::string given = decode_string(inv.command(), inv.args(), "path");
           const std::string path = scope->check_removal(given);
           const bool recursive = decode_optional_bool(inv.command(), inv.args(), "recursive");
           fs::remove_path(path, recursive, [&scope, &given](const std::string& below) {
             if (!scope->allows_below(below)) throw fs::ForbiddenPath(given);
           });
           return nullptr;
         })},
        // Into the desktop's trash; false when the entry's file system has
        // none (nothing was done: the page then removes it).
        {"trash",
         command([checked_path](Invocation& inv) -> Json { return fs::move_to_trash(checked_path(inv, "path")); })},
        {"stat", command([checked_path](Invocation& inv) -> Json {
           const fs::FileFacts f = fs::stat_path(checked_path(inv, "path"));
           // The time as whole nanoseconds in text: a JSON number holds only
           // about microseconds of it.
           return Json{{"isFile", f.is_file},
                       {"isDirectory", f.is_directory},
                       {"size", f.size},
                       {"mtime", std::to_string(f.mtime_ns)},
                       {"ino", std::to_string(f.ino)}};
         })},
        {"rename", command([checked_path](Invocation& inv) -> Json {
           // Both paths are checked before either is touched.
           std::string from = checked_path(inv, "oldPath");
           std::string to = checked_path(inv, "newPath");
           fs::rename_no_replace(from, to);
           return nullptr;
         })},
    };
  }

 private:
  std::shared_ptr<fs::Scope> scope_;
};

}  // namespace

std::unique_ptr<Plugin> fs(std::shared_ptr<fs::Scope> scope) { return std::make_unique<FsPlugin>(std::move(scope)); }

}  // namespace shell::plugins
