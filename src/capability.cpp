// The capability of the window "main": what the interface may call, and the
// folders the file-system commands may touch.
#include <initializer_list>
#include <string_view>

#include "src/app_context.h"

namespace zorvi {

namespace {

// One plug-in and the commands granted for it. An initializer_list only refers to its elements, so
// the lists must outlive the Group. That holds for kAllowed because its nested braces initialise
// plain aggregates at namespace scope; a constructor taking the list, or a later assignment from a
// braced list, could leave commands dangling.
struct Group {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// Registering a plug-in in run() adds nothing here: a command whose name is not listed gets no key
// in the capability. The application's own commands, such as ask_agent, are not part of this
// table, since each key built from it starts with "plugin:".
const Group kAllowed[] = {
    {"app", {"identifier", "name", "version", "shell_version"}},
    {"clipboard-manager", {"write_text"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file",
      "create",
      "exists",
      "fstat",
      "ftruncate",
      "lstat",
      "lstat_components",
      "mkdir",
      "open",
      "read",
      "read_dir",
      "read_dir_entries",
      "read_file",
      "read_text_file",
      "read_text_file_lines",
      "read_text_file_lines_next",
      "remove",
      "rename",
      "seek",
      "stat",
      "trash",
      "truncate",
      "unwatch",
      "watch",
      "write",
      "write_file",
      "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
};

}  // namespace

// The pattern has to agree with the window name "main" set in build_application_context, which
// run_frame also looks up.
shell::Capability main_capability() {
  shell::Capability cap;
  cap.window_pattern = "main";
  // Joins plug-in and command into one key: the group "clipboard-manager" with "write_text" gives
  // "plugin:clipboard-manager|write_text". Names must be spelled exactly as called, as nothing
  // here checks them.
  for (const Group& g : kAllowed)
    for (std::string_view c : g.commands) cap.allowed.insert("plugin:" + std::string(g.plugin) + "|" + std::string(c));
  cap.fs_scope = {"$DOWNLOAD",     "$DOWNLOAD/**",    "$DOCUMENT",  "$DOCUMENT/**", "$DESKTOP", "$DESKTOP/**",
                  "$HOME",         "$HOME/**",        "$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*",
                  "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",  "$APPCACHE/*",  "$APPLOG",  "$APPLOG/*"};
  return cap;
}

}  // namespace zorvi
