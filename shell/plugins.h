#pragma once
// The shell's plug-ins, one folder each. The program registers them in its
// own order (src/lib.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/plugin.h"
#include "shell/log/log.h"

namespace shell::plugins {

// Called on the main loop with the second process's arguments (program path
// first) and its working directory.
using SecondInstanceCallback =
    std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback);
// Gives up the single-instance lock and hand-over socket (before a restart, so
// that the new process becomes the running instance). Safe to call twice.
void single_instance_release();
std::unique_ptr<Plugin> process();
std::unique_ptr<Plugin> deep_link();
std::unique_ptr<Plugin> fs();
std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> shell_open();
std::unique_ptr<Plugin> clipboard();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> log(zlog::Level level);

// Built into the shell, registered by it before the program's plug-ins.
std::unique_ptr<Plugin> app_info();
std::unique_ptr<Plugin> path();

}  // namespace shell::plugins
