// A program that runs only the single-instance plug-in (with the program's
// real second-instance callback) on a GLib main loop, for tests that need two
// real processes. It prints, one per line:
//   "started"                    once it runs as an instance of its own
//   "emit <event> <payload>"     an event the callback emitted
//   "record <target> <message>"  a log record
//   "focus main"                 a focus request
//   "released"                   after SIGUSR1 gave up lock and socket (twice)
//   "reclaimed" / "not reclaimed" after SIGUSR2 tried to take them back
//   "restart <answer>"           after SIGHUP ran the process plug-in's restart:
//                                "resolved" or "rejected <text>"
// A second launch ends inside the plug-in's setup with exit code 0.
// The identifier is taken from $SI_IDENTIFIER (default "io.zorvi.app"). With
// SI_CALLBACK=throw the callback prints "throwing" and throws instead.
// $SI_READ_DEADLINE_MS, when given, is the running instance's read deadline.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/process_args.h"
#include "shell/plugins.h"
#include "shell/single_instance/single_instance.h"
#include "src/second_instance.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/program_context.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  shell::set_process_args(argc, argv);
  const char* id = std::getenv("SI_IDENTIFIER");
  auto print = [](std::string line) { std::printf("%s\n", line.c_str()); };
  zorvi::testing::FakeApp app(testing_si::program_context(id && *id ? id : "io.zorvi.app"));
  app.spawn_inline = true;
  app.note = print;

  zlog::set_max_level(zlog::Level::Debug);
  zlog::set_capture_for_testing([](zlog::Level, std::string_view target, std::string_view message) {
    std::printf("record %.*s %.*s\n", static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()),
                message.data());
  });

  shell::plugins::SecondInstanceCallback callback = &zorvi::on_second_instance;
  const char* mode = std::getenv("SI_CALLBACK");
  if (mode && std::string(mode) == "throw") {
    callback = [](shell::AppHandle&, std::vector<std::string>, std::string) {
      std::printf("throwing\n");
      throw std::runtime_error("callback failed");
    };
  }
  if (const char* deadline = std::getenv("SI_READ_DEADLINE_MS"); deadline && *deadline)
    shell::single_instance::set_read_deadline_ms(std::atoi(deadline));
  auto plugin = shell::plugins::single_instance(std::move(callback));
  plugin->setup(app, shell::Json());

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer) -> gboolean {
        shell::plugins::single_instance_release();
        shell::plugins::single_instance_release();
        std::printf("released\n");
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  g_unix_signal_add(
      SIGUSR2,
      [](gpointer) -> gboolean {
        std::printf("%s\n", shell::plugins::single_instance_reclaim() ? "reclaimed" : "not reclaimed");
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  static zorvi::testing::FakeApp* restart_app = &app;
  g_unix_signal_add(
      SIGHUP,
      [](gpointer) -> gboolean {
        auto responder = std::make_shared<zorvi::testing::RecordingResponder>();
        auto commands = shell::plugins::process()->commands();
        commands.at("restart").fn(
            zorvi::testing::make_call("plugin:process|restart", shell::Json::object(), *restart_app, responder));
        auto answer = responder->wait();
        if (!answer)
          std::printf("restart unanswered\n");
        else if (answer->resolved)
          std::printf("restart resolved\n");
        else
          std::printf("restart rejected %s\n", answer->rejection.c_str());
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  print("started");  // once the signal handlers are in place
  g_main_loop_run(loop);
  shell::plugins::single_instance_release();
  return 0;
}
