#include "src/second_instance.h"

#include <cstdio>

#include "shell/core/args.h"
#include "shell/core/log.h"
#include "shell/deep_link/deep_link.h"

namespace zorvi {

namespace {

std::string argument_list(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  // The hand-over splits its data at every "|", also inside a link's query
  // ("zorvi://auth?state=a|code=X" arrives as two arguments). So a link's
  // query and fragment are cut from the data as it was sent, everything after
  // the link joined back, before the record splits it again: no sign-in code
  // reaches the log, wherever a "|" put it.
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!shell::deep_link::looks_like_link(args[i], schemes)) {
      shown.push_back(args[i]);
      continue;
    }
    std::string rest = args[i];
    for (std::size_t j = i + 1; j < args.size(); ++j) rest += "|" + args[j];
    std::size_t cut = rest.find_first_of("?#");
    if (cut == std::string::npos) {
      shown.push_back(args[i]);
      continue;
    }
    std::string_view kept = std::string_view(rest).substr(0, cut);
    for (std::size_t start = 0;;) {
      std::size_t bar = kept.find('|', start);
      shown.emplace_back(kept.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    break;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i) out += ", ";
    out += shell::debug_quote(shown[i]);
  }
  out += ']';
  return out;
}

}  // namespace

void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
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
