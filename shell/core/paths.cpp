/*
 * Works out the user's and the application's folders from the environment, reading it again on
 * each call. The application folders join an XDG base, or its default under the home folder, with
 * the identifier. The download, document and desktop folders come from user-dirs.dirs, with a
 * fixed name under the home folder as fallback. make_app_folders_private then restricts the
 * configuration, data and cache folders on disk.
 */
#include "shell/core/paths.h"

#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace shell::paths {

static std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A relative value counts as unset, so the result does not depend on the current directory.
  if (v && *v == '/') return v;
  return fallback;
}

std::string home_dir() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  return g_get_home_dir();
}

static std::string user_dir(const char* key, const char* fallback_name) {
  // Read $XDG_CONFIG_HOME/user-dirs.dirs ourselves: GLib caches the answer for
  // the life of the process and ignores a changed HOME.
  std::string config = env_or("XDG_CONFIG_HOME", home_dir() + "/.config");
  gchar* text = nullptr;
  std::string result;
  if (g_file_get_contents((config + "/user-dirs.dirs").c_str(), &text, nullptr, nullptr)) {
    gchar** lines = g_strsplit(text, "\n", -1);
    std::string prefix = std::string(key) + "=\"";
    for (gchar** l = lines; *l; ++l) {
      std::string line = g_strstrip(*l);
      // The prefix test comes first, so back() is not reached for an empty line.
      if (line.rfind(prefix, 0) != 0 || line.back() != '"') continue;
      // The prefix ends with the opening quote and the last character is the closing one:
      // XDG_DOWNLOAD_DIR="$HOME/dl" yields $HOME/dl, which becomes /home/u/dl when the home folder
      // is /home/u.
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      if (value.rfind("$HOME", 0) == 0) value = home_dir() + value.substr(5);
      // Relative values are ignored, and the last usable line wins when the key is repeated.
      if (!value.empty() && value[0] == '/') result = value;
    }
    g_strfreev(lines);
    g_free(text);
  }
  if (result.empty()) result = home_dir() + "/" + fallback_name;
  return result;
}

std::string download_dir() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }
std::string document_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
std::string desktop_dir() { return user_dir("XDG_DESKTOP_DIR", "Desktop"); }

std::string app_config_dir(const std::string& id) {
  return env_or("XDG_CONFIG_HOME", home_dir() + "/.config") + "/" + id;
}
std::string app_data_dir(const std::string& id) {
  return env_or("XDG_DATA_HOME", home_dir() + "/.local/share") + "/" + id;
}
std::string app_local_data_dir(const std::string& id) { return app_data_dir(id); }
std::string app_cache_dir(const std::string& id) { return env_or("XDG_CACHE_HOME", home_dir() + "/.cache") + "/" + id; }
std::string app_log_dir(const std::string& id) { return app_data_dir(id) + "/logs"; }

static int strip_others(const char* path, const struct stat* st, int type, FTW*) {
  // Neither a link nor what it leads to; nor what belongs to someone else.
  if (type == FTW_SL || type == FTW_SLN || type == FTW_NS || st->st_uid != geteuid()) return 0;
  // The mask keeps the owner's bits and the set-id and sticky bits, so 0755 becomes 0700 and 0644
  // becomes 0600.
  if ((st->st_mode & 077) != 0) ::chmod(path, st->st_mode & 07700);
  return 0;
}

void make_app_folders_private(const std::string& id) {
  for (const std::string& folder : {app_config_dir(id), app_data_dir(id), app_cache_dir(id)}) {
    g_mkdir_with_parents(folder.c_str(), 0700);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Owner check and mode change both go through the open descriptor, so they act on the same
    // folder even if the path is replaced in between.
    bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    if (ours && (st.st_mode & 07777) != 0700) fchmod(fd, 0700);
    ::close(fd);
    // A folder that is itself a link to one is walked where it leads.
    char* real = ours ? realpath(folder.c_str(), nullptr) : nullptr;
    // FTW_MOUNT keeps the walk on the folder's own file system, and at most 16 directories are
    // held open at once.
    if (real) nftw(real, &strip_others, 16, FTW_PHYS | FTW_MOUNT);
    std::free(real);
  }
}

std::string runtime_dir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  return (v && *v == '/') ? v : "";
}

}  // namespace shell::paths
