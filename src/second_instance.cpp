#include "src/second_instance.h"

#include <cstdio>

#include "shell/core/args.h"
#include "shell/core/log.h"
#include "shell/deep_link/deep_link.h"

namespace zorvi {

namespace {

// The length of a percent-escape of `c` at `at`, at any depth ("%3F", "%253F",
// "%25253F", ...; either letter case), or 0.
std::size_t escape_of(std::string_view text, std::size_t at, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (at >= text.size() || text[at] != '%') return 0;
  std::size_t i = at + 1;
  while (i + 1 < text.size() && text[i] == '2' && text[i + 1] == '5') i += 2;
  if (i + 1 >= text.size()) return 0;
  auto u = static_cast<unsigned char>(c);
  char low = text[i + 1] >= 'a' && text[i + 1] <= 'f' ? static_cast<char>(text[i + 1] - 'a' + 'A') : text[i + 1];
  if (text[i] != kHex[u >> 4] || low != kHex[u & 0xf]) return 0;
  return i + 2 - at;
}

// The length of `c` written plainly or percent-escaped at `at`, or 0.
std::size_t char_at(std::string_view text, std::size_t at, char c) {
  if (at < text.size() && text[at] == c) return 1;
  return escape_of(text, at, c);
}

std::size_t slash_at(std::string_view text, std::size_t at) {
  if (std::size_t n = char_at(text, at, '/')) return n;
  return char_at(text, at, '\\');
}

// The hand-over's data without what may carry a secret: everything from the
// first query or fragment mark on (also percent-escaped, at any depth), and the
// user part of every address ("//user:secret@host" keeps "//host").
std::string without_secrets(std::string_view data) {
  std::size_t cut = data.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (char_at(data, i, '?') || char_at(data, i, '#')) {
      cut = i;
      break;
    }
  }
  data = data.substr(0, cut);
  std::string out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t first = slash_at(data, i);
    std::size_t second = first ? slash_at(data, i + first) : 0;
    if (!second) {
      out += data[i++];
      continue;
    }
    // An authority: up to the next slash or the end of the argument; its
    // user part ends at its last "@".
    std::size_t start = i + first + second;
    std::size_t stop = start;
    std::size_t user_end = start;
    while (stop < data.size() && data[stop] != '|' && !slash_at(data, stop)) {
      std::size_t n = char_at(data, stop, '@');
      stop += n ? n : 1;
      if (n) user_end = stop;
    }
    out.append(data.substr(i, start - i));
    out.append(data.substr(user_end, stop - user_end));
    i = stop;
  }
  return out;
}

std::string argument_list(const std::vector<std::string>& args) {
  // The hand-over splits its data at every "|", also inside a link's query
  // ("zorvi://auth?state=a|code=X" arrives as two arguments), and a link may
  // come in any form (an option's value, percent-escaped, behind an invisible
  // character). So the record reads the data as it was sent, cuts it at its
  // first query or fragment mark whatever the argument, drops every user
  // part, and splits what is left again: no sign-in code reaches the log,
  // wherever a "|" put it.
  std::string data;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) data += '|';
    data += args[i];
  }
  std::string kept = without_secrets(data);
  std::vector<std::string_view> shown;
  if (!args.empty()) {
    std::string_view rest = kept;
    for (;;) {
      std::size_t bar = rest.find('|');
      shown.push_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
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
  ZLOG_DEBUG("zorvi_lib", "[single-instance] ### a new app instance was opened with " + argument_list(args) +
                              " and the deep link event was already triggered");

  // 3. Focus only: the window is not shown, restored or un-minimised.
  if (auto window = app.get_window("main")) window->set_focus();
}

}  // namespace zorvi
