// "plugin:shell|open": opens a web or mail address with the desktop's default
// handler through GIO (never through a command shell).
//
// The test build also has an opener stand-in: when ZORVI_TEST_OPENER_FILE names
// a file, each accepted address is appended to it as one line instead of being
// opened, so no browser starts. Release builds always open.
#include <gio/gio.h>

#include <cstdlib>
#include <fstream>

#include "shell/core/args.h"
#include "shell/opener/address.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

void open_address(Invocation& inv) {
  std::string address = decode_string(inv.command(), inv.args(), "path");
  if (!opener::is_openable_address(address)) {
    inv.reject("refused to open `" + address + "`: only http, https and mailto addresses are opened");
    return;
  }
#ifdef ZORVI_BUILD_TEST
  if (const char* file = std::getenv("ZORVI_TEST_OPENER_FILE"); file && *file) {
    std::ofstream out(file, std::ios::app);
    out << address << '\n';
    out.flush();
    if (!out) {
      inv.reject("failed to open address: the opener stand-in could not record it");
      return;
    }
    inv.resolve();
    return;
  }
#endif
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string message = "failed to open address: ";
    message += error ? error->message : "unknown error";
    g_clear_error(&error);
    inv.reject(message);
    return;
  }
  inv.resolve();
}

}  // namespace

std::unique_ptr<Plugin> shell_open() {
  return make_plugin("shell", {{"open", {RunOn::Worker, rejecting(&open_address)}}});
}

}  // namespace shell::plugins
