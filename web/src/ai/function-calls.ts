// Runs one tool call of the suggestion service: the agent's file tools and
// the revision tools. Paths in a call come from the service, so every one is
// held to the workspace folder before anything is read, created or changed,
// and the file operation is given exactly the path that was checked.
import { TOOL_NAMES } from "@/ai/catalogue";
import { insertParagraphInFile, replaceNodeTextInFile } from "@/editor/operations";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { logError } from "@/lib/log";
import { toast } from "sonner";
import {
  DOCUMENT_EXTENSION,
  confineDocumentPath,
  createDocument,
  listWorkspaceTree,
  readRelativeFile,
  resolveWorkspacePath,
  writeDocumentFromMarkdown,
} from "@/workspace/files-service";
import { OutsideWorkspaceError } from "@/workspace/errors";
import { sendAgentMessage } from "./agent-service";
import { MessageItemType, isFunctionCall, useMessageHistoryStore } from "./message-history";
import { toolArgumentsProblem } from "./tool-arguments";
import { isDocumentBeingWritten } from "./stream-commands";
import { replaceContentCommand } from "./text-commands";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export const READ_FILE_ERROR_PREFIX = "Error reading file: ";
export const INVALID_ARGUMENTS_PREFIX = "Invalid arguments: ";

/** An AI action is writing into the document a call would change; its message is a translation key. */
export class DocumentBusyError extends Error {
  constructor() {
    super("services.suggestions.request_in_progress");
    this.name = "DocumentBusyError";
  }
}

/** Refuses to change a document while an AI action writes into its open editor. */
function requireIdle(path: string): void {
  const open = useEditorsStore.getState().editors.get(path);
  if (open && isDocumentBeingWritten(open.id)) throw new DocumentBusyError();
}

/** The text of a failure that goes back to the agent. */
function failureText(failure: unknown): string {
  if (failure instanceof OutsideWorkspaceError) {
    return `${failure.name}: the path lies outside the workspace folder`;
  }
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  return String(failure);
}

/** Has a newly created document rewritten by the agent's instruction; does not wait for the rewrite. */
export async function triggerFileInstruction(path: string): Promise<void> {
  const editor = await getOrCreateEditor(path);
  replaceContentCommand(editor, i18n.t("services.agent_service.trigger_file_instruction"));
}

function sendOutput(call_id: string, output: string): Promise<void> {
  return sendAgentMessage({ call_id, type: MessageItemType.FUNCTION_CALL_OUTPUT, output });
}

async function readFileOutput(file_path: string): Promise<string> {
  try {
    const contents = await readRelativeFile(file_path);
    console.log(contents);
    return contents;
  } catch (failure) {
    return READ_FILE_ERROR_PREFIX + failureText(failure);
  }
}

async function createFile(relative_folder_path: string, file_name: string, instruction: string): Promise<void> {
  // Both the folder and the file must lie inside before anything is made.
  await resolveWorkspacePath(relative_folder_path);
  await resolveWorkspacePath(relative_folder_path, `${file_name}.${DOCUMENT_EXTENSION}`);
  const path = await createDocument(relative_folder_path, file_name);
  await writeDocumentFromMarkdown(path, instruction);
  await triggerFileInstruction(path);
}

/**
 * A call whose arguments the tool cannot use: nothing runs, the user is told,
 * and when the call is the agent's (its card is in the chat) the agent is
 * told too, so that it can go on.
 */
async function refuseCall(function_name: string, args: unknown, call_id: string, problem: string): Promise<void> {
  let shown: string;
  try {
    shown = JSON.stringify(args) ?? String(args);
  } catch {
    shown = String(args);
  }
  void logError(`[executeFunctionCall] ${function_name} refused, ${problem}: ${shown}`);
  toast.error(i18n.t("components.function_calling_item.invalid_arguments_toast"));
  const fromAgent = useMessageHistoryStore
    .getState()
    .messages.some((item) => isFunctionCall(item) && item.call_id === call_id);
  if (fromAgent) await sendOutput(call_id, INVALID_ARGUMENTS_PREFIX + problem);
}

/**
 * Runs the tool named `function_name` with its parsed arguments. Completes
 * when the step is done. read_file answers the agent with the failure's text;
 * every other failure (no workspace, a path outside it) reaches the caller,
 * and what was done before it stays.
 */
export async function executeFunctionCall(function_name: string, args: unknown, call_id: string): Promise<void> {
  const problem = toolArgumentsProblem(function_name, args);
  if (problem !== null) {
    await refuseCall(function_name, args, call_id, problem);
    return;
  }
  const checked = args as Record<string, unknown>;
  switch (function_name) {
    case TOOL_NAMES.listFileTree: {
      const tree = await listWorkspaceTree();
      await sendOutput(call_id, tree === null ? "null" : JSON.stringify(tree));
      return;
    }
    case TOOL_NAMES.readFile: {
      const output = await readFileOutput(text(checked.file_path));
      await sendOutput(call_id, output);
      return;
    }
    case TOOL_NAMES.createFile:
      await createFile(text(checked.relative_folder_path), text(checked.file_name), text(checked.instruction));
      return;
    case TOOL_NAMES.replaceText: {
      const path = await confineDocumentPath(text(checked.file_path));
      requireIdle(path);
      await replaceNodeTextInFile(path, text(checked.node_id), text(checked.text));
      return;
    }
    case TOOL_NAMES.addQuestion: {
      const path = await confineDocumentPath(text(checked.file_path));
      requireIdle(path);
      await insertParagraphInFile(path, text(checked.node_id), text(checked.question));
      return;
    }
    default:
      // remove_text, add_content and names outside the tool set change nothing.
      return;
  }
}
