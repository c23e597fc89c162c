// "plugin:dialog|open": the desktop's file or folder chooser. Whatever the user
// picks joins the file-system scope for the rest of the run (a folder with its
// direct entries); a closed chooser answers null.
//
// The test build also has a chooser stand-in: when ZORVI_TEST_CHOOSER_FILE names
// a file, each call answers with its lines (one path each; no line = closed
// chooser) instead of showing the chooser. Release builds always show it.
#include <cstdlib>
#include <fstream>

#include "shell/core/args.h"
#include "shell/dialog/chooser.h"
#include "shell/plugins.h"

namespace shell::dialog {

void finish(ChooserRequest& req, const std::vector<std::string>& picked) {
  if (picked.empty()) {
    req.inv.resolve(nullptr);
    return;
  }
  for (const std::string& p : picked) {
    if (req.directory)
      req.scope->add_folder(p);
    else
      req.scope->add_file(p);
  }
  if (req.multiple) {
    Json list = Json::array();
    for (const std::string& p : picked) list.push_back(p);
    req.inv.resolve(std::move(list));
  } else {
    req.inv.resolve(picked.front());
  }
}

}  // namespace shell::dialog

namespace shell::plugins {

namespace {

using dialog::ChooserRequest;

#ifdef ZORVI_BUILD_TEST
bool answer_from_stand_in(ChooserRequest& req) {
  const char* file = std::getenv("ZORVI_TEST_CHOOSER_FILE");
  if (!file || !*file) return false;
  std::ifstream in(file);
  std::vector<std::string> picked;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) picked.push_back(line);
  if (!req.multiple && picked.size() > 1) picked.resize(1);
  dialog::finish(req, picked);
  return true;
}
#endif

}  // namespace

std::unique_ptr<Plugin> dialog(std::shared_ptr<fs::Scope> scope) {
  return make_plugin(
      "dialog",
      {{"open",
        {RunOn::Main, rejecting([scope = std::move(scope)](Invocation& inv) {
           bool directory = decode_optional_bool(inv.command(), inv.args(), "directory");
           bool multiple = decode_optional_bool(inv.command(), inv.args(), "multiple");
           auto req = std::make_unique<ChooserRequest>(ChooserRequest{std::move(inv), scope, directory, multiple});
#ifdef ZORVI_BUILD_TEST
           if (answer_from_stand_in(*req)) return;
#endif
           dialog::show_chooser(std::move(req));
         })}}});
}

}  // namespace shell::plugins
