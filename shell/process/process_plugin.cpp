// "plugin:process|restart" and "plugin:process|exit".
#include <limits>
#include <memory>

#include "shell/core/args.h"
#include "shell/core/log.h"
#include "shell/plugins.h"
#include "shell/process/restart.h"

namespace shell::plugins {

namespace {

int decode_exit_code(const Invocation& inv) {
  const Json& v = require_key(inv.command(), inv.args(), "code");
  if (v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
      v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max())
    return static_cast<int>(v.get<std::int64_t>());
  throw ArgsError(args_error_text(inv.command(), "code", "invalid type: " + describe_json_value(v) + ", expected i32"));
}

void exit_program(Invocation& inv) {
  int code = decode_exit_code(inv);
  AppHandle& app = inv.app();
  inv.resolve();
  app.exit(code);
}

void restart_program(Invocation inv) {
  // The page's pending saves are written before the new process starts, so it
  // reads the documents as they were left.
  AppHandle& app = inv.app();
  auto call = std::make_shared<Invocation>(std::move(inv));
  app.save_page([call, &app](bool leave) {
    if (!leave) {
      call->reject("restart held: a document could not be saved");
      return;
    }
    // The new process must find the lock and the hand-over socket free, or it
    // would hand its arguments over to us and end.
    single_instance_release();
    std::string error;
    if (!shell::process::start_again(error)) {
      ZLOG_ERROR("shell::process", "restart failed: " + error);
      // This process goes on running: it is the running instance again.
      if (!single_instance_reclaim())
        ZLOG_WARN("shell::process", "restart failed: the single-instance lock could not be taken back");
      call->reject("failed to restart: " + error);
      return;
    }
    call->resolve();
    app.exit(0);
  });
}

}  // namespace

std::unique_ptr<Plugin> process() {
  return make_plugin("process",
                     {{"exit", {RunOn::Main, rejecting(&exit_program)}}, {"restart", {RunOn::Main, &restart_program}}});
}

}  // namespace shell::plugins
