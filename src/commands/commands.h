#pragma once
// The seven AI commands' entry points. Each runs as a task on the worker pool,
// decodes its arguments and answers the call itself.
#include "shell/core/invocation.h"

namespace zorvi::commands {

void invoke_replace_content(shell::Invocation inv);
void invoke_replace_selected_content(shell::Invocation inv);
void invoke_insert_content(shell::Invocation inv);
void invoke_insert_content_bombs(shell::Invocation inv);
void invoke_rewrite_node(shell::Invocation inv);
void invoke_revise_content(shell::Invocation inv);
void invoke_ask_agent(shell::Invocation inv);

}  // namespace zorvi::commands
