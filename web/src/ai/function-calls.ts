// Runs one tool call of the suggestion service in the documents. Paths in a
// call come from the service, so a document path is held to the workspace
// folder before anything changes.
import { TOOL_NAMES } from "@/ai/catalogue";
import { insertParagraphInFile, replaceNodeTextInFile } from "@/editor/operations";
import { confineDocumentPath } from "@/workspace/files-service";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/**
 * Runs the tool named `function_name` with its parsed arguments. Completes
 * when the step is done; a failure (no workspace, a path outside it) is
 * passed to the caller and nothing changes.
 */
export async function executeFunctionCall(
  function_name: string,
  args: Record<string, unknown>,
  // The call id answers the tools whose output goes back to the service.
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  _call_id: string,
): Promise<void> {
  switch (function_name) {
    case TOOL_NAMES.replaceText: {
      const path = await confineDocumentPath(text(args.file_path));
      await replaceNodeTextInFile(path, text(args.node_id), text(args.text));
      return;
    }
    case TOOL_NAMES.addQuestion: {
      const path = await confineDocumentPath(text(args.file_path));
      await insertParagraphInFile(path, text(args.node_id), text(args.question));
      return;
    }
    default:
      // remove_text, add_content and names outside the tool set change nothing.
      return;
  }
}
