// "plugin:clipboard-manager|write_text": puts text on the desktop clipboard.
#include <gtk/gtk.h>

#include "shell/core/args.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

void write_text(Invocation inv) {
  try {
    std::string text = decode_string(inv.command(), inv.args(), "text");
    GdkDisplay* display = gdk_display_get_default();
    GtkClipboard* board = display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
    if (!board) {
      inv.reject("failed to write to the clipboard: no display");
      return;
    }
    gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
    // Hand the text to a clipboard manager, if one runs, so that it outlives the program.
    gtk_clipboard_store(board);
    inv.resolve();
  } catch (const std::exception& e) {
    inv.reject(e.what());
  }
}

class Clipboard final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  std::map<std::string, CommandEntry> commands() override { return {{"write_text", {RunOn::Main, &write_text}}}; }
};

}  // namespace

std::unique_ptr<Plugin> clipboard() { return std::make_unique<Clipboard>(); }

}  // namespace shell::plugins
