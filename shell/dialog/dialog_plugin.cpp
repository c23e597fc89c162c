// "plugin:dialog|open": the desktop's file or folder chooser. Whatever the user
// picks joins the file-system scope for the rest of the run (a folder with its
// direct entries); a closed chooser answers null.
//
// The test build also has a chooser stand-in: when ZORVI_TEST_CHOOSER_FILE names
// a file, each call answers with its lines (one path each; no line = closed
// chooser) instead of showing the chooser. Release builds always show it.
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>

#include "shell/core/args.h"
#include "shell/fs/scope.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

struct Request {
  Invocation inv;
  bool directory = false;
  bool multiple = false;
};

// Grants and answers what was picked.
void finish(Request& req, const std::vector<std::string>& picked) {
  if (picked.empty()) {
    req.inv.resolve(nullptr);
    return;
  }
  for (const std::string& p : picked) {
    if (req.directory)
      fs::shared_scope().add_folder(p);
    else
      fs::shared_scope().add_file(p);
  }
  if (req.multiple) {
    Json list = Json::array();
    for (const std::string& p : picked) list.push_back(p);
    req.inv.resolve(std::move(list));
  } else {
    req.inv.resolve(picked.front());
  }
}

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
  Request* req = static_cast<Request*>(data);
  std::vector<std::string> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      gchar* path = g_file_get_path(G_FILE(f->data));
      if (path) picked.emplace_back(path);
      g_free(path);
    }
    g_slist_free_full(files, g_object_unref);
  }
  finish(*req, picked);
  delete req;
  g_object_unref(dialog);
}

#ifdef ZORVI_BUILD_TEST
bool answer_from_stand_in(Request& req) {
  const char* file = std::getenv("ZORVI_TEST_CHOOSER_FILE");
  if (!file || !*file) return false;
  std::ifstream in(file);
  std::vector<std::string> picked;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) picked.push_back(line);
  if (!req.multiple && picked.size() > 1) picked.resize(1);
  finish(req, picked);
  return true;
}
#endif

void open_chooser(Invocation inv) {
  auto req = std::make_unique<Request>(Request{std::move(inv)});
  try {
    req->directory = decode_optional_bool(req->inv.command(), req->inv.args(), "directory");
    req->multiple = decode_optional_bool(req->inv.command(), req->inv.args(), "multiple");
  } catch (const std::exception& e) {
    req->inv.reject(e.what());
    return;
  }
#ifdef ZORVI_BUILD_TEST
  if (answer_from_stand_in(*req)) return;
#endif
  // No title and no start folder: the chooser's own defaults.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, main_toplevel(),
      req->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), req->multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), req.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class DialogPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  std::map<std::string, CommandEntry> commands() override { return {{"open", {RunOn::Main, &open_chooser}}}; }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<DialogPlugin>(); }

}  // namespace shell::plugins
