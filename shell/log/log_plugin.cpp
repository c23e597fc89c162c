// The log plug-in: opens the log file by the file rule, sets the level, and
// serves "plugin:log|log", through which the interface's records reach the log.
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "shell/core/args.h"
#include "shell/core/log_output.h"
#include "shell/core/paths.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

constexpr std::string_view kCommand = "log";

[[noreturn]] void bad_arg(std::string_view key, std::string_view problem, const Json& value,
                          std::string_view expected) {
  std::string reason(problem);
  reason += ": ";
  reason += describe_json_value(value);
  reason += ", expected ";
  reason += expected;
  throw ArgsError(args_error_text(kCommand, key, reason));
}

// The interface's level numbers: 1 Trace, 2 Debug, 3 Info, 4 Warn, 5 Error.
zlog::Level decode_level(const Json& args) {
  constexpr std::string_view expected = "a log level from 1 to 5";
  const Json& v = require_key(kCommand, args, "level");
  if (!v.is_number_integer()) bad_arg("level", "invalid type", v, expected);
  std::int64_t n = 0;  // 0 stands for any value out of range
  if (!v.is_number_unsigned())
    n = v.get<std::int64_t>();
  else if (v.get<std::uint64_t>() <= 5)
    n = static_cast<std::int64_t>(v.get<std::uint64_t>());
  switch (n) {
    case 1: return zlog::Level::Trace;
    case 2: return zlog::Level::Debug;
    case 3: return zlog::Level::Info;
    case 4: return zlog::Level::Warn;
    case 5: return zlog::Level::Error;
    default: bad_arg("level", "invalid value", v, expected);
  }
}

// `file`, `line` and `keyValues` belong to the record but are not written; a
// present value of the wrong kind still fails the call like any other argument.
void check_unwritten_fields(const Json& args) {
  decode_optional_string(kCommand, args, "file");
  if (auto it = args.find("line"); it != args.end() && !it->is_null()) {
    const bool ok = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    if (!ok || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      bad_arg("line", ok ? "invalid value" : "invalid type", *it, "a line number");
  }
  if (auto it = args.find("keyValues"); it != args.end() && !it->is_null()) {
    if (!it->is_object()) bad_arg("keyValues", "invalid type", *it, "a map of strings");
    for (const auto& [key, value] : it->items())
      if (!value.is_string()) bad_arg("keyValues", "invalid type", value, "a string");
  }
}

void log_command(Invocation inv) {
  try {
    const Json& args = inv.args();
    if (!args.is_object()) bad_arg("level", "invalid type", args, "a map");
    const zlog::Level level = decode_level(args);
    std::string message = decode_string(kCommand, args, "message");
    std::string location = decode_optional_string(kCommand, args, "location");
    const bool has_location = args.contains("location") && !args["location"].is_null();
    check_unwritten_fields(args);
    ZLOG_AT(level, has_location ? "webview:" + location : std::string("webview"), message);
    inv.resolve(nullptr);
  } catch (const ArgsError& e) {
    inv.reject(e.what());
  }
}

class LogPlugin final : public Plugin {
 public:
  explicit LogPlugin(zlog::Level level) : level_(level) {}
  ~LogPlugin() override {
    if (fd_ >= 0) {
      zlog::set_file_output(-1);
      ::close(fd_);
    }
  }

  std::string name() const override { return "log"; }

  // Throws when the log file cannot be set up, which stops start-up.
  void setup(AppHandle& app, const Json&) override {
    const ApplicationContext& context = app.context();
    fd_ = zlog::open_log_file(paths::app_log_dir(context.identifier), context.product_name + ".log");
    zlog::set_file_output(fd_);
    zlog::set_max_level(level_);
  }

  std::map<std::string, CommandEntry> commands() override {
    // On the main loop, so that the page's records reach the log in the order it made them.
    return {{std::string(kCommand), {RunOn::Main, &log_command}}};
  }

 private:
  zlog::Level level_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<Plugin> log(zlog::Level level) { return std::make_unique<LogPlugin>(level); }

}  // namespace shell::plugins
