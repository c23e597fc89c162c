// The seven AI commands: their table, argument decoding, the command frame,
// and the answer.
#include <optional>
#include <string>

#include "shell/core/args.h"
#include "shell/core/error.h"
#include "shell/core/log.h"
#include "src/commands/ai_commands.h"
#include "src/commands/chunk_handlers.h"

namespace zorvi::commands {

namespace {

enum class Kind { Text, Rewrite, Revise, Agent };

struct SuggestionCommandArgs {
  shell::Json messages;
  std::string model;
  std::string access_token;
  std::string listening_event_name;
  std::optional<shell::Json> tools;
};

// Keys in the command's order; the first that fails ends the decoding.
SuggestionCommandArgs decode(std::string_view command, shell::Json& args, bool with_tools) {
  if (args.is_binary()) {
    std::string reason = "command " + std::string(command) +
                         " expected a value for key messages but the IPC call "
                         "used a bytes payload";
    throw shell::ArgsError(shell::args_error_text(command, "messages", reason));
  }
  SuggestionCommandArgs out;
  out.messages = shell::take_sequence(command, args, "messages");
  out.model = shell::decode_string(command, args, "model");
  out.access_token = shell::decode_string(command, args, "accessToken");
  out.listening_event_name = shell::decode_string(command, args, "listeningEventName");
  if (with_tools) out.tools = shell::take_sequence(command, args, "tools");
  return out;
}

// Through the log's standard output and its lock: the line never lands inside
// a log record written at the same moment by another command.
void write_agent_messages(const shell::Json& messages) {
  zlog::write_stdout("messages: " + shell::to_json_text(messages) + "\n");
}

// The frame: main window, loading-indicator start, the streaming service with
// the command's handler. Throws shell::Error with the answer's text.
void run_frame(shell::AppHandle& app, Kind kind, SuggestionCommandArgs args) {
  std::shared_ptr<shell::Window> window = app.get_window("main");
  if (!window) throw shell::Error("Failed to get main window");
  EventWindow events{&app, std::move(window)};

  if (kind == Kind::Text || kind == Kind::Revise) emit_loading_indicator_start(events);
  if (kind == Kind::Agent) write_agent_messages(args.messages);

  HandlerContext context{events, std::move(args.listening_event_name)};
  services::OnChunk on_chunk;
  switch (kind) {
    case Kind::Text: on_chunk = text_suggestion_handler(std::move(context)); break;
    case Kind::Rewrite: on_chunk = rewrite_node_handler(std::move(context)); break;
    case Kind::Revise: on_chunk = revise_content_handler(std::move(context)); break;
    case Kind::Agent: on_chunk = ask_agent_handler(std::move(context)); break;
  }
  services::stream_content_suggestions(std::move(args.messages), std::move(args.tools), std::move(args.model),
                                       args.access_token, on_chunk);
}

void run_command(shell::Invocation inv, std::string_view command, Kind kind) {
  SuggestionCommandArgs args;
  try {
    args = decode(command, inv.args(), kind == Kind::Revise || kind == Kind::Agent);
    run_frame(inv.app(), kind, std::move(args));
    inv.resolve(nullptr);
  } catch (const std::exception& e) {
    inv.reject(e.what());  // the outermost message only
  }
}

// The seven commands: the name the page calls and what the command does.
struct AiCommand {
  std::string_view name;
  Kind kind;
};
constexpr AiCommand kCommands[] = {
    {"ask_agent", Kind::Agent},
    {"rewrite_node", Kind::Rewrite},
    {"insert_content", Kind::Text},
    {"revise_content", Kind::Revise},
    {"replace_content", Kind::Text},
    {"insert_content_bombs", Kind::Text},
    {"replace_selected_content", Kind::Text},
};

}  // namespace

shell::CommandTable command_table() {
  shell::CommandTable table;
  for (const AiCommand& c : kCommands)
    table.emplace(std::string(c.name), shell::CommandEntry{shell::RunOn::Worker, [c](shell::Invocation inv) {
                                                             run_command(std::move(inv), c.name, c.kind);
                                                           }});
  return table;
}

}  // namespace zorvi::commands
