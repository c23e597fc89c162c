// "plugin:fs|…": the file-system commands the interface uses. Every path is
// checked against the scope before anything on disk is touched.
#include <glib.h>

#include <exception>

#include "shell/core/args.h"
#include "shell/fs/fs_ops.h"
#include "shell/fs/scope.h"
#include "shell/log/log.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

using shell::fs::shared_scope;

// Runs `body` and answers the call with its result or its error text.
template <typename Body>
CommandEntry command(Body body) {
  return CommandEntry{RunOn::Worker, [body](Invocation inv) {
                        try {
                          inv.resolve(body(inv));
                        } catch (const std::exception& e) {
                          inv.reject(e.what());
                        }
                      }};
}

std::string checked_path(const Invocation& inv, std::string_view key) {
  return shared_scope().check(decode_string(inv.command(), inv.args(), key));
}

// Documents are small; a larger file is refused rather than held several
// times over on its way to the page.
constexpr std::size_t kMaxTextFileBytes = 64u * 1024 * 1024;

// Encodes straight into the answer's string, which then moves into the answer.
std::string to_base64(const std::string& bytes) {
  std::string out((bytes.size() / 3 + 1) * 4 + 4, '\0');
  gint state = 0, save = 0;
  gsize n = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, out.data(),
                                 &state, &save);
  n += g_base64_encode_close(FALSE, out.data() + n, &state, &save);
  out.resize(n);
  return out;
}

class FsPlugin final : public Plugin {
 public:
  std::string name() const override { return "fs"; }

  void setup(AppHandle& app, const Json&) override {
    const ApplicationContext& ctx = app.context();
    for (const std::string& skipped :
         shared_scope().set_patterns(ctx.capability.fs_scope, fs::standard_variables(ctx.identifier)))
      ZLOG_WARN("shell::fs", "scope entry ignored (unknown folder variable): " + skipped);
  }

  std::map<std::string, CommandEntry> commands() override {
    return {
        {"exists", command([](Invocation& inv) -> Json { return fs::path_exists(checked_path(inv, "path")); })},
        {"mkdir", command([](Invocation& inv) -> Json {
           std::string path = checked_path(inv, "path");
           fs::make_dir(path, decode_optional_bool(inv.command(), inv.args(), "recursive"));
           return nullptr;
         })},
        {"read_dir", command([](Invocation& inv) -> Json {
           Json out = Json::array();
           for (const fs::DirEntry& e : fs::list_dir(checked_path(inv, "path")))
             out.push_back(Json{{"name", e.name},
                                {"isDirectory", e.is_directory},
                                {"isFile", e.is_file},
                                {"isSymlink", e.is_symlink}});
           return out;
         })},
        {"read_text_file",
         command([](Invocation& inv) -> Json {
           return to_base64(fs::read_file(checked_path(inv, "path"), kMaxTextFileBytes));
         })},
        {"write_text_file", command([](Invocation& inv) -> Json {
           std::string path = checked_path(inv, "path");
           std::string contents = decode_string(inv.command(), inv.args(), "contents");
           fs::write_file_atomic(path, contents);
           return nullptr;
         })},
        {"remove", command([](Invocation& inv) -> Json {
           std::string path = checked_path(inv, "path");
           fs::remove_path(path, decode_optional_bool(inv.command(), inv.args(), "recursive"));
           return nullptr;
         })},
        {"rename", command([](Invocation& inv) -> Json {
           // Both paths are checked before either is touched.
           std::string from = checked_path(inv, "oldPath");
           std::string to = checked_path(inv, "newPath");
           fs::rename_no_replace(from, to);
           return nullptr;
         })},
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }

}  // namespace shell::plugins
