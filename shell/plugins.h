#pragma once
// The shell's plug-ins, one folder each. The program registers them in its
// own order (src/startup.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/plugin.h"

namespace shell::fs {
class Scope;
}

namespace shell::plugins {

// Called on the main loop with the second process's arguments (program path
// first) and its working directory.
using SecondInstanceCallback = std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback);
// Gives up the single-instance lock and hand-over socket (before a restart, so
// that the new process becomes the running instance). Safe to call twice.
void single_instance_release();
// Takes lock and socket back after single_instance_release() (a restart that
// could not start the new process). False when another process took them.
bool single_instance_reclaim();
std::unique_ptr<Plugin> process();
std::unique_ptr<Plugin> deep_link();
// The file-system plug-in checks every path against `scope` and fills its fixed
// entries at set-up; what the user picks in the dialog joins the same scope.
std::unique_ptr<Plugin> fs(std::shared_ptr<fs::Scope> scope);
std::unique_ptr<Plugin> dialog(std::shared_ptr<fs::Scope> scope);
std::unique_ptr<Plugin> shell_open();
std::unique_ptr<Plugin> clipboard();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> log(zlog::Level level);

// Built into the shell, registered by it before the program's plug-ins.
std::unique_ptr<Plugin> app_info();
std::unique_ptr<Plugin> path();

}  // namespace shell::plugins
