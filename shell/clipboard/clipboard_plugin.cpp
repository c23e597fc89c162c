// "plugin:clipboard-manager|write_text": puts text on the desktop clipboard.
#include "shell/clipboard/clipboard.h"
#include "shell/core/args.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

void write_text(Invocation& inv) {
  std::string text = decode_string(inv.command(), inv.args(), "text");
  std::string error;
  if (!clipboard::write_text(text, error)) {
    inv.reject("failed to write to the clipboard: " + error);
    return;
  }
  inv.resolve();
}

class Clipboard final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  std::map<std::string, CommandEntry> commands() override {
    return {{"write_text", {RunOn::Main, rejecting(&write_text)}}};
  }
};

}  // namespace

std::unique_ptr<Plugin> clipboard() { return std::make_unique<Clipboard>(); }

}  // namespace shell::plugins
