#include <gtk/gtk.h>

#include "shell/clipboard/clipboard.h"

namespace shell::clipboard {

bool write_text(const std::string& text, std::string& error) {
  GdkDisplay* display = gdk_display_get_default();
  GtkClipboard* board = display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
  if (!board) {
    error = "no display";
    return false;
  }
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  // Hand the text to a clipboard manager, if one runs, so that it outlives the program.
  gtk_clipboard_store(board);
  return true;
}

}  // namespace shell::clipboard
