#include "src/command_table.h"

#include <memory>
#include <string_view>

#include "shell/core/app_handle.h"
#include "src/commands/commands.h"

namespace zorvi {

namespace {

using Entry = void (*)(shell::Invocation);

struct Route {
  std::string_view name;
  Entry entry;
};

// In the order of the names' lengths.
constexpr Route kTable[] = {
    {"ask_agent", &commands::invoke_ask_agent},
    {"rewrite_node", &commands::invoke_rewrite_node},
    {"insert_content", &commands::invoke_insert_content},
    {"revise_content", &commands::invoke_revise_content},
    {"replace_content", &commands::invoke_replace_content},
    {"insert_content_bombs", &commands::invoke_insert_content_bombs},
    {"replace_selected_content", &commands::invoke_replace_selected_content},
};

}  // namespace

bool dispatch_command(shell::Invocation invocation) {
  const std::string& name = invocation.command();
  for (const Route& route : kTable) {
    if (route.name != name) continue;  // exact, byte for byte
    shell::AppHandle& app = invocation.app();
    auto call = std::make_shared<shell::Invocation>(std::move(invocation));
    app.spawn([entry = route.entry, call] { entry(std::move(*call)); });
    return true;
  }
  return false;
}

}  // namespace zorvi
