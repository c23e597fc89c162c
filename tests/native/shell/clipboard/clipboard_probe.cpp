// Prints the text that the desktop clipboard holds, or exits 1 when it holds none.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 2;
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(board);
  if (!text) return 1;
  std::fputs(text, stdout);
  g_free(text);
  return 0;
}
