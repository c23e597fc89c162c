#pragma once
// The context the running program carries: its name, its identifier and the
// deep-link settings, for the fake application of the single-instance tests.
#include <string>
#include <utility>

#include "shell/core/app_handle.h"

namespace testing_si {

inline shell::ApplicationContext program_context(std::string identifier) {
  shell::ApplicationContext context;
  context.product_name = "zorvi";
  context.identifier = std::move(identifier);
  context.plugin_settings = shell::Json::object();
  context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"zorvi"}}}}};
  return context;
}

}  // namespace testing_si
