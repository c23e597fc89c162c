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
  withMergedLists,
  withMergedTables,
  withThreadNormalizer,
} from "./plugins/structure";
import { withUniqueUuid } from "./plugins/uuid";

type Step = (editor: Editor) => Editor;

export function createEditorForFile(file_path: string): DocumentEditor {
  const steps: Step[] = [
    withReact as Step,
    withAutosave,
    withHistory as Step,
    withUniqueUuid,
    withMergedTables,
    withUnsubscribeSubscriptions,
    withMergedLists,
    withListBackspace,
    withHeadingBreak,
    withThreadNormalizer,
    withSelectionTracking,
    withSaveExpiringItem,
    withExpiredItemCleanup,
    withEditorId(file_path),
  ];
  return steps.reduce((editor, step) => step(editor), createEditor() as Editor) as DocumentEditor;
}
