// Stand-ins until the AI commands are built: each rejects with a clear text.
#include "src/commands/commands.h"

namespace zorvi::commands {

#define ZORVI_STANDIN(fn, name) \
  void fn(shell::Invocation inv) { inv.reject(name " is not available in this build yet"); }

ZORVI_STANDIN(invoke_replace_content, "replace_content")
ZORVI_STANDIN(invoke_replace_selected_content, "replace_selected_content")
ZORVI_STANDIN(invoke_insert_content, "insert_content")
ZORVI_STANDIN(invoke_insert_content_bombs, "insert_content_bombs")
ZORVI_STANDIN(invoke_rewrite_node, "rewrite_node")
ZORVI_STANDIN(invoke_revise_content, "revise_content")
ZORVI_STANDIN(invoke_ask_agent, "ask_agent")

}  // namespace zorvi::commands
