// "plugin:clipboard-manager|write_text": puts text on the desktop clipboard.
#include "shell/clipboard/clipboard.h"
#include "shell/core/args.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

// The ArgsError that decode_string throws for a missing or non-string `text` leaves this function
// before the clipboard is touched.
void write_text(Invocation& inv) {
  std::string text = decode_string(inv.command(), inv.args(), "text");
  std::string error;
  if (!clipboard::write_text(text, error)) {
    inv.reject("failed to write to the clipboard: " + error);
    return;
  }
  inv.resolve();
}

}  // namespace

std::unique_ptr<Plugin> clipboard() {
  // Bound to the main thread because clipboard::write_text must be called there.
  return make_plugin("clipboard-manager", {{"write_text", {RunOn::Main, rejecting(&write_text)}}});
}

}  // namespace shell::plugins
