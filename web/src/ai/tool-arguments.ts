// The arguments of a tool call come from the suggestion service as JSON text
// of any shape. A tool runs only on an object that holds, as texts, the
// fields its step reads; anything else is refused before any step runs.
import { TOOL_NAMES, type ToolName } from "@/ai/catalogue";

/** The fields each tool's step reads; every one must be a text. */
export const TOOL_FIELDS: Record<ToolName, readonly string[]> = {
  [TOOL_NAMES.replaceText]: ["file_path", "node_id", "text"],
  [TOOL_NAMES.addQuestion]: ["file_path", "node_id", "question"],
  [TOOL_NAMES.removeText]: ["node_id"],
  [TOOL_NAMES.addContent]: ["node_id", "content", "position"],
  [TOOL_NAMES.createFile]: ["relative_folder_path", "file_name", "instruction"],
  [TOOL_NAMES.listFileTree]: [],
  [TOOL_NAMES.readFile]: ["file_path"],
};

const isToolName = (name: string): name is ToolName => Object.hasOwn(TOOL_FIELDS, name);

export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * Why the arguments cannot be used by the tool, or null when they can. A
 * name outside the tool set runs nothing, so its arguments are not read.
 */
export function toolArgumentsProblem(function_name: string, args: unknown): string | null {
  if (!isToolName(function_name)) return null;
  if (!isPlainObject(args)) return "the arguments are not an object";
  const wrong = TOOL_FIELDS[function_name].filter((field) => typeof args[field] !== "string");
  return wrong.length === 0 ? null : `the arguments lack the text field(s) ${wrong.join(", ")}`;
}
