// How the chat tells the user that an agent request or a tool step failed.
import { toast } from "sonner";
import { TOOL_NAMES } from "@/ai/catalogue";
import { failureJson } from "@/ai/errors";
import { showAiFailure } from "@/ai/failures";
import { i18n } from "@/i18n";
import { logError } from "@/lib/log";
import { describeFileError } from "@/workspace/files-service";

/** A request to the agent that was not sent or was refused; the rate limit has the text requests' toast. */
export function reportAgentFailure(failure: unknown): void {
  void logError(`[sendAgentMessage] error: ${failureJson(failure)}`);
  showAiFailure(failure, "components.chat_history.send_failed");
}

/** A tool step that failed: for the tools that answer the agent, the sending of their output. */
export function reportToolFailure(function_name: string, failure: unknown): void {
  if (function_name === TOOL_NAMES.listFileTree || function_name === TOOL_NAMES.readFile) {
    reportAgentFailure(failure);
    return;
  }
  const detail = failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
  void logError(`[executeFunctionCall] ${function_name} error: ${detail}`);
  // A document an AI action is writing into: the in-progress text.
  if (failure instanceof Error && failure.name === "DocumentBusyError") toast.error(i18n.t(failure.message));
  else toast.error(describeFileError(failure));
}
