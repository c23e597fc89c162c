/*
 * Shows GTK's native file chooser and passes the local paths picked to finish(). The request
 * crosses the asynchronous gap as the signal's raw user data: show_chooser() gives it up and
 * on_response() owns it again.
 */
#include <gtk/gtk.h>

#include "shell/dialog/chooser.h"

namespace shell::dialog {

namespace {

// Null when no window is visible; the chooser then opens without a parent.
GtkWindow* main_toplevel() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l && !found; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) found = w;
  }
  g_list_free(all);
  return found;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserRequest> req(static_cast<ChooserRequest*>(data));
  std::vector<std::string> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      gchar* path = g_file_get_path(G_FILE(f->data));
      // A file with no local path gives null and is left out; if none remain, the call answers
      // null, as after a cancel.
      if (path) picked.emplace_back(path);
      g_free(path);
    }
    g_slist_free_full(files, g_object_unref);
  }
  finish(*req, picked);
  // Drops the reference show_chooser() got at creation and left to this handler.
  g_object_unref(dialog);
}

}  // namespace

void show_chooser(std::unique_ptr<ChooserRequest> req) {
  // No title and no start folder: the chooser's own defaults.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, main_toplevel(), req->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), req->multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Ownership leaves here, so req must not be read after this line.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), req.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace shell::dialog
