#include "src/second_instance.h"

#include <cstdio>

#include "shell/core/args.h"
#include "shell/deep_link/deep_link.h"
#include "shell/log/log.h"

namespace zorvi {

namespace {

std::string argument_list(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    std::string_view arg = args[i];
    // No sign-in code reaches the log.
    if (shell::deep_link::looks_like_link(arg, schemes)) arg = shell::deep_link::strip_query_and_fragment(arg);
    out += shell::debug_quote(arg);
  }
  out += ']';
  return out;
}

}  // namespace

void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd) {
  (void)cwd;
  std::vector<std::string> schemes = shell::deep_link::configured_schemes(app.context().plugin_settings);

  // 1. A deep link handed over goes to the interface; a failed emit is ignored.
  if (auto link = shell::deep_link::examine(args, schemes)) {
    app.emit(shell::deep_link::kNewUrlEvent, shell::Json::array({*link}));
  }

  // 2. The record, whatever step 1 did.
  ZLOG_DEBUG("zorvi_lib", "[single-instance] ### a new app instance was opened with " + argument_list(args, schemes) +
                              " and the deep link event was already triggered");

  // 3. Focus only: the window is not shown, restored or un-minimised.
  if (auto window = app.get_window("main")) window->set_focus();
}

}  // namespace zorvi
