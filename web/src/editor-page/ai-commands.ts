// The AI actions that the editor page calls. Each one lands with the AI
// requests; until then it does nothing (it never throws), except the element
// content action, which already places its placeholder after the target.
import { Path, Transforms } from "slate";
import { v4 as uuidv4 } from "uuid";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { useNormalizerStore, type NormalizerName } from "@/stores/normalizer";

/* eslint-disable @typescript-eslint/no-unused-vars */
export function insertContentCommand(_editor: DocumentEditor): void {}
export function insertContentBombsCommand(_editor: DocumentEditor): void {}
export function rewriteCurrentTextNodeCommand(_editor: DocumentEditor): void {}
export function reviseContentCommand(_editor: DocumentEditor): void {}
export function replaceContentCommand(_editor: DocumentEditor, _instruction: string): void {}
export function replaceSelectedContentCommand(
  _editor: DocumentEditor,
  _anchor: unknown,
  _focus: unknown,
  _instruction: string,
): void {}
/* eslint-enable @typescript-eslint/no-unused-vars */

/** Turns a normalizer on or off; the editor's plug-in reads the store on each change. */
export function toggleNormalizerCommand(_editor: DocumentEditor, normalizer: NormalizerName): void {
  useNormalizerStore.getState().toggleNormalizer(normalizer);
}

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
