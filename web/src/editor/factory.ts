// Builds the editor of one document: a fresh framework editor passed through
// the plug-in chain in a fixed order. For any one hook the step applied last
// runs first.
import { createEditor, type Editor } from "slate";
import { withHistory } from "slate-history";
import { withReact } from "slate-react";
import type { DocumentEditor } from "@/documents/types";
import { withAutosave } from "./plugins/autosave";
import { withEditorId } from "./plugins/editor-id";
import { withExpiredItemCleanup, withSaveExpiringItem, withUnsubscribeSubscriptions } from "./plugins/expiring";
import { withSelectionTracking } from "./plugins/selection";
import {
  withHeadingBreak,
  withListBackspace,
  withListBreak,
  withMergedLists,
  withMergedTables,
  withRectangularTables,
  withThreadNormalizer,
} from "./plugins/structure";
import { withUniqueUuid } from "./plugins/uuid";

type Step = (editor: Editor) => Editor;

/**
 * The chain, named step by step, in the order the steps are applied. The
 * three key steps after the list Backspace (Enter in a heading, Enter on an
 * empty list item, the cells of a table) wrap Enter and the deletions only.
 */
export function editorSteps(file_path: string): ReadonlyArray<readonly [string, Step]> {
  return [
    ["withReact", withReact as Step],
    ["withAutosave", withAutosave],
    ["withHistory", withHistory as Step],
    ["withUniqueUuid", withUniqueUuid],
    ["withMergedTables", withMergedTables],
    ["withUnsubscribeSubscriptions", withUnsubscribeSubscriptions],
    ["withMergedLists", withMergedLists],
    ["withListBackspace", withListBackspace],
    ["withHeadingBreak", withHeadingBreak],
    ["withListBreak", withListBreak],
    ["withRectangularTables", withRectangularTables],
    ["withThreadNormalizer", withThreadNormalizer],
    ["withSelectionTracking", withSelectionTracking],
    ["withSaveExpiringItem", withSaveExpiringItem],
    ["withExpiredItemCleanup", withExpiredItemCleanup],
    ["withEditorId", withEditorId(file_path)],
  ];
}

export function createEditorForFile(file_path: string): DocumentEditor {
  return editorSteps(file_path).reduce((editor, [, step]) => step(editor), createEditor() as Editor) as DocumentEditor;
}
