// The AI actions that the editor page calls. The text actions are the AI
// text commands; the others do nothing yet (they never throw), except the
// element content action, which already places its placeholder after the target.
import { Path, Transforms } from "slate";
import { v4 as uuidv4 } from "uuid";
import type { DocumentEditor, DocumentElement } from "@/documents/types";

export {
  insertContentBombsCommand,
  insertContentCommand,
  replaceContentCommand,
  replaceSelectedContentCommand,
  toggleNormalizerCommand,
} from "@/ai/text-commands";
export { reviseContentCommand } from "@/ai/revise-content";

/* eslint-disable @typescript-eslint/no-unused-vars */
export function rewriteCurrentTextNodeCommand(_editor: DocumentEditor): void {}
/* eslint-enable @typescript-eslint/no-unused-vars */

/**
 * Inserts, right after the target, an element of `node_type` whose text is one
 * "*" per character of the preview text: the place the generated content
 * goes into.
 */
export function generateElementContentCommand(
  editor: DocumentEditor,
  _instruction: string,
  preview_text: string,
  path: Path,
  node_type: string,
): void {
  const placeholder: DocumentElement = {
    type: node_type,
    uuid: uuidv4(),
    children: [{ text: "*".repeat(Array.from(preview_text).length) }],
  };
  Transforms.insertNodes(editor, placeholder, { at: Path.next(path), select: false });
}
