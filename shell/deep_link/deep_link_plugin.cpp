// The deep-link plug-in: knows the configured URL schemes and examines the
// program's own arguments at start-up. A link found there is emitted at once,
// before the window and its page exist, so no listener receives it.
#include <glib.h>

#include "shell/core/error.h"
#include "shell/core/process_args.h"
#include "shell/deep_link/deep_link.h"
#include "shell/plugins.h"

namespace shell::deep_link {

std::vector<std::string> schemes_from_settings(const Json& settings) {
  std::vector<std::string> schemes;
  if (settings.is_null()) return schemes;
  if (!settings.is_object()) throw Error("invalid deep-link settings: expected an object");
  auto desktop = settings.find("desktop");
  if (desktop == settings.end()) return schemes;
  if (!desktop->is_object()) throw Error("invalid deep-link settings: `desktop` must be an object");
  auto list = desktop->find("schemes");
  if (list == desktop->end()) return schemes;
  if (!list->is_array()) throw Error("invalid deep-link settings: `desktop.schemes` must be an array");
  for (const Json& s : *list) {
    if (!s.is_string() || s.get_ref<const std::string&>().empty())
      throw Error("invalid deep-link settings: every scheme must be a non-empty string");
    schemes.push_back(s.get<std::string>());
  }
  return schemes;
}

std::vector<std::string> configured_schemes(const Json& plugin_settings) {
  if (!plugin_settings.is_object()) return {};
  auto entry = plugin_settings.find("deep-link");
  if (entry == plugin_settings.end()) return {};
  try {
    return schemes_from_settings(*entry);
  } catch (const Error&) {
    return {};
  }
}

std::optional<std::string> parse_link(std::string_view text, const std::vector<std::string>& schemes) {
  std::string owned(text);
  // An argument with a NUL cannot come from a command line; refuse it rather
  // than parse a truncated copy.
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  // Relaxed, as URL parsers read links: surrounding blanks dropped, a stray
  // "%" kept; percent-escapes are left as they are.
  GUri* uri = g_uri_parse(owned.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED),
                          nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> result;
  // GLib gives the scheme in lower case.
  std::string scheme = g_uri_get_scheme(uri);
  for (const std::string& s : schemes) {
    if (s == scheme) {
      gchar* serialised = g_uri_to_string(uri);
      result = serialised;
      g_free(serialised);
      break;
    }
  }
  g_uri_unref(uri);
  return result;
}

std::optional<std::string> examine(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  return parse_link(args[1], schemes);
}

}  // namespace shell::deep_link

namespace shell::plugins {

namespace {

class DeepLink final : public Plugin {
 public:
  std::string name() const override { return "deep-link"; }

  void setup(AppHandle& app, const Json& settings) override {
    std::vector<std::string> schemes = deep_link::schemes_from_settings(settings);
    if (auto link = deep_link::examine(process_args(), schemes)) {
      // No page listens yet: this emit reaches nobody, and nothing keeps it.
      app.emit(deep_link::kNewUrlEvent, Json::array({*link}));
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> deep_link() { return std::make_unique<DeepLink>(); }

}  // namespace shell::plugins
