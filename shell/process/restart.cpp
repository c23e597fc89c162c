#include "shell/process/restart.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "shell/core/process_args.h"

namespace shell::process {

std::string executable_path() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "/proc/self/exe";
  std::string path(buf, static_cast<std::size_t>(n));
  // A replaced executable shows as "<path> (deleted)"; the file now at <path>
  // is the one to start.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    std::string installed = path.substr(0, path.size() - deleted.size());
    if (::access(installed.c_str(), X_OK) == 0) return installed;
    return "/proc/self/exe";
  }
  return path;
}

bool start_again(std::string& error) {
  std::string exe = executable_path();
  std::vector<std::string> args = process_args();
  if (args.empty()) args.push_back(exe);
  // The file to run first, then argv (its own argv[0] kept).
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(exe.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GError* gerror = nullptr;
  gboolean ok =
      g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr, &gerror);
  if (!ok) {
    error = gerror ? gerror->message : "unknown error";
    g_clear_error(&gerror);
  }
  return ok;
}

}  // namespace shell::process
