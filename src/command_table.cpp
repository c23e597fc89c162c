/*
 * Binds the command names to the invoke_ functions, with one helper building the entries so that
 * they all get the same thread choice.
 */
#include "src/command_table.h"

#include "src/commands/commands.h"

namespace zorvi {

shell::CommandTable command_table() {
  // Takes a plain function pointer, so a lambda with captures cannot be passed as an entry point.
  auto worker = [](void (*fn)(shell::Invocation)) { return shell::CommandEntry{shell::RunOn::Worker, fn}; };
  return {
      {"ask_agent", worker(&commands::invoke_ask_agent)},
      {"rewrite_node", worker(&commands::invoke_rewrite_node)},
      {"insert_content", worker(&commands::invoke_insert_content)},
      {"revise_content", worker(&commands::invoke_revise_content)},
      {"replace_content", worker(&commands::invoke_replace_content)},
      {"insert_content_bombs", worker(&commands::invoke_insert_content_bombs)},
      {"replace_selected_content", worker(&commands::invoke_replace_selected_content)},
  };
}

}  // namespace zorvi
