// The AI actions that the editor page calls. The text and node actions are
// the AI commands; the others do nothing yet (they never throw).
import type { DocumentEditor } from "@/documents/types";

export {
  insertContentBombsCommand,
  insertContentCommand,
  replaceContentCommand,
  replaceSelectedContentCommand,
  toggleNormalizerCommand,
} from "@/ai/text-commands";
export { generateElementContentCommand, rewriteCurrentTextNodeCommand } from "@/ai/rewrite-node";

/* eslint-disable @typescript-eslint/no-unused-vars */
export function reviseContentCommand(_editor: DocumentEditor): void {}
/* eslint-enable @typescript-eslint/no-unused-vars */
