#include "src/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "shell/builder.h"
#include "shell/core/paths.h"
#include "shell/fs/scope.h"
#include "shell/plugins.h"
#include "src/app_context.h"
#include "src/commands/ai_commands.h"
#include "src/second_instance.h"

namespace zorvi {

namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

struct ContextJob {
  shell::ApplicationContext (*build)();
  std::optional<shell::ApplicationContext> context;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context.emplace(job->build());
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// The program's own folders (configuration, data, cache) hold the session's
// tokens in the web view's local storage and the log: at every start they are
// made the user's alone, before anything writes there. The program's first
// plug-in: set up after the single-instance plug-in, so a second launch
// touches none of them.
class PrivateFolders final : public shell::Plugin {
 public:
  std::string name() const override { return "private-folders"; }
  void setup(shell::AppHandle& app, const shell::Json&) override {
    shell::paths::make_app_folders_private(app.context().identifier);
  }
};

}  // namespace

int run() {
  shell::Builder builder;
  auto scope = std::make_shared<shell::fs::Scope>();

  builder.single_instance(&on_second_instance)
      .plugin(std::make_unique<PrivateFolders>())
      .plugin(shell::plugins::process())
      .plugin(shell::plugins::deep_link())
      .plugin(shell::plugins::fs(scope))
      .plugin(shell::plugins::dialog(scope))
      .plugin(shell::plugins::shell_open())
      .plugin(shell::plugins::clipboard())
      .plugin(shell::plugins::updater())
      .plugin(shell::plugins::log(zlog::Level::Debug));

  builder.commands(commands::command_table());

  return run_application(std::move(builder), &build_application_context);
}

int run_application(shell::Builder builder, shell::ApplicationContext (*build_context)()) {
  // The context is built on a thread of its own with a fixed 8 MiB stack, so
  // its building does not depend on the stack the process was started with; a
  // failure there ends the start with code 101 and a line on standard error.
  ContextJob job{build_context, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    return 101;
  }
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    return 101;
  }

  try {
    return builder.run(std::move(*job.context));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running application: %s\n", e.what());
  }
  return 101;
}

}  // namespace zorvi
