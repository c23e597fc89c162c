#pragma once
// The user's standard folders and the application's own folders (named after
// the identifier), from the XDG variables.
#include <string>

namespace shell::paths {

std::string home_dir();
std::string download_dir();
std::string document_dir();
std::string desktop_dir();

std::string app_config_dir(const std::string& identifier);      // $XDG_CONFIG_HOME/<id>
std::string app_data_dir(const std::string& identifier);        // $XDG_DATA_HOME/<id>
std::string app_local_data_dir(const std::string& identifier);  // $XDG_DATA_HOME/<id>
std::string app_cache_dir(const std::string& identifier);       // $XDG_CACHE_HOME/<id>
std::string app_log_dir(const std::string& identifier);         // $XDG_DATA_HOME/<id>/logs

// Makes the application's configuration, data and cache folders (above) the
// user's alone: each is created 0700 when it is missing (with any missing
// parents, 0700 too), set to 0700, and everything below it loses every
// permission of group and others. Symbolic links below them are not
// followed; what another user owns is left as it is. Failures are ignored.
void make_app_folders_private(const std::string& identifier);

// Per-user runtime folder ($XDG_RUNTIME_DIR), "" when unset.
std::string runtime_dir();

}  // namespace shell::paths
