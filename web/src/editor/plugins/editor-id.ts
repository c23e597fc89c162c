import type { Editor } from "slate";
import { sha256 } from "js-sha256";

/** The editor's id: SHA-256 of the path's UTF-8 bytes, lower-case hex. */
export function editorIdOf(file_path: string): string {
  return sha256(file_path);
}

export function withEditorId(file_path: string) {
  return <T extends Editor>(editor: T): T => {
    editor.id = editorIdOf(file_path);
    editor.file_path = file_path;
    return editor;
  };
}
