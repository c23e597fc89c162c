#include "src/lib.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "shell/core/builder.h"
#include "shell/core/error.h"
#include "shell/fs/scope.h"
#include "shell/plugins.h"
#include "src/app_context.h"
#include "src/command_table.h"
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

}  // namespace

int run() {
  // 1. The application builder with its defaults.
  shell::Builder builder;
  auto scope = std::make_shared<shell::fs::Scope>();

  // 2. The plug-ins, in this order: the single-instance plug-in must come first
  //    so that a second launch hands over before anything else starts.
  builder.plugin(shell::plugins::single_instance(&on_second_instance))
      .plugin(shell::plugins::process())
      .plugin(shell::plugins::deep_link())
      .plugin(shell::plugins::fs(scope))
      .plugin(shell::plugins::dialog(scope))
      .plugin(shell::plugins::shell_open())
      .plugin(shell::plugins::clipboard())
      .plugin(shell::plugins::updater())
      .plugin(shell::plugins::log(zlog::Level::Debug));

  // 3. The command table.
  builder.commands(command_table());

  return run_application(std::move(builder), &build_application_context);
}

int run_application(shell::Builder builder, shell::ApplicationContext (*build_context)()) {
  // 4. The application context, built on its own thread.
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

  // 5. Hand builder and context to the shell and run.
  try {
    return builder.run(std::move(*job.context));
  } catch (const shell::Error& e) {
    std::fprintf(stderr, "error while running application: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running application: %s\n", e.what());
  }
  return 101;
}

}  // namespace zorvi
