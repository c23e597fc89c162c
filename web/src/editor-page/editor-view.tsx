// The writing surface of one document: toolbar, editable, badge bar,
// selection prompt and the AI loading panel, in this order.
import { useCallback, useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { Editor, Range, Text, type NodeEntry } from "slate";
import { defaultScrollSelectionIntoView, Editable, Slate, useSlateSelector, type ReactEditor } from "slate-react";
import type { DocumentEditor, DocumentNode } from "@/documents/types";
import { ResponseLoadingPanel } from "@/ai/loading-indicator";
import { CommandButtons } from "./command-buttons";
import { CommandMenu } from "./command-menu";
import { ContentBadgeBar } from "./content-badges";
import { copyAcrossUndrawn } from "./copy-fragment";
import type { DecorationRange } from "./decorations";
import { EditorElement } from "./editor-element";
import { EditorLeaf } from "./editor-leaf";
import { SelectionInput } from "./selection-input";
import { insertTypedText } from "./typed-text";
import { ChunkView, ChunkViewContext, renderVisibleChunk } from "./visible-chunks";

export interface EditorViewProps {
  editor: DocumentEditor;
  initial_value: DocumentNode[];
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  onKeyUp: (event: KeyboardEvent<HTMLDivElement>) => void;
  decorateCallback: (entry: NodeEntry) => DecorationRange[];
}

/** The badge bar, while the document has more than two top-level blocks. */
function BadgeBarWhenLong() {
  const long = useSlateSelector((editor) => editor.children.length > 2);
  return long ? <ContentBadgeBar /> : null;
}

/** Top-level blocks per chunk: a change renders its chunk again, not the whole document. */
export const TOP_LEVEL_CHUNK_SIZE = 12;
/** The same for the blocks of one element (a table's rows, a list's items). */
export const NESTED_CHUNK_SIZE = 20;

/**
 * Where the cursor hint may stand: the leaf path when a collapsed cursor is at
 * the end of a leaf longer than 3 characters, else "". Decorating again when
 * this changes keeps the hint with the cursor without decorating every block
 * on every key press (an edited leaf is decorated again anyway).
 */
export function tipPlace(editor: Editor): string {
  const { selection } = editor;
  if (!selection || !Range.isCollapsed(selection)) return "";
  const { path, offset } = selection.anchor;
  if (!Editor.hasPath(editor, path)) return "";
  const [leaf] = Editor.node(editor, path);
  if (!Text.isText(leaf) || leaf.text.length <= 3 || offset !== leaf.text.length) return "";
  return path.join(",");
}

/**
 * Keeps the caret in the window, as the framework does, but in the next frame
 * rather than in the middle of a key's handling: the frame lays the page out
 * anyway, the key's own handling then does not.
 */
function scrollSelectionIntoViewOnFrame(editor: ReactEditor, range: globalThis.Range): void {
  requestAnimationFrame(() => {
    if (range.startContainer.isConnected) defaultScrollSelectionIntoView(editor, range);
  });
}

// One key per editor object: a renamed or moved document keeps its editor,
// and so its drawn editable, its selection and the focus.
const editorKeys = new WeakMap<object, number>();
let lastKey = 0;
function keyOf(editor: object): number {
  let key = editorKeys.get(editor);
  if (key === undefined) editorKeys.set(editor, (key = ++lastKey));
  return key;
}

export function EditorView({ editor, initial_value, onKeyDown, onKeyUp, decorateCallback }: EditorViewProps) {
  editor.getChunkSize = (node) => (Editor.isEditor(node) ? TOP_LEVEL_CHUNK_SIZE : NESTED_CHUNK_SIZE);
  // The document the editor holds is drawn as it is. Given as an initial
  // value, the framework would copy each node that was drawn before (a
  // document shown again): every block would be new to the drawing, which
  // then starts over, and a long document's would take seconds.
  const initialValue =
    initial_value === editor.children && initial_value.length > 0
      ? undefined
      : (initial_value as DocumentEditor["children"]);
  // The framework starts to follow an editor's changes in an effect of its
  // own, after the document is on screen: a change made in between (a key or
  // an undo the moment it is shown) is drawn here, once it follows them, so the
  // text on screen is never behind the document.
  const drawn = { children: editor.children, selection: editor.selection };
  useEffect(() => {
    if (editor.children !== drawn.children || editor.selection !== drawn.selection) editor.onChange();
  });
  // The controls around the text stay from document to document (another
  // editor only draws them again); the text, and what belongs to it alone,
  // is drawn anew for each editor.
  return (
    <Slate editor={editor} initialValue={initialValue}>
      <div className="toolbar-strip">
        <CommandMenu editor={editor} />
        <CommandButtons editor={editor} />
      </div>
      <DocumentText
        key={`text-${keyOf(editor)}`}
        editor={editor}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        decorateCallback={decorateCallback}
      />
      <BadgeBarWhenLong />
      <SelectionInput key={`prompt-${keyOf(editor)}`} editor={editor} />
      <ResponseLoadingPanel />
    </Slate>
  );
}

function DocumentText({ editor, onKeyDown, onKeyUp, decorateCallback }: Omit<EditorViewProps, "initial_value">) {
  const { t } = useTranslation();
  // Which parts of a long document are drawn (one record per mounted editable).
  const [view] = useState(() => new ChunkView(editor.children.length));
  useEffect(() => () => view.dispose(), [view]);
  // The hint after the cursor follows the cursor from leaf to leaf.
  const place = useSlateSelector(tipPlace);
  const decorate = useMemo(
    () => (entry: NodeEntry) => decorateCallback(entry),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [decorateCallback, place],
  );
  // Kept from drawing to drawing: the framework attaches the editable's own
  // listeners again whenever this handler changes.
  const onBeforeInput = useCallback((event: InputEvent) => insertTypedText(editor, event), [editor]);
  return (
    <ChunkViewContext.Provider value={view}>
      <Editable
        data-testid="editable"
        className="editable"
        placeholder={t("components.zorvi_editor.component.placeholder")}
        renderElement={EditorElement}
        renderChunk={renderVisibleChunk}
        renderLeaf={EditorLeaf}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        onDOMBeforeInput={onBeforeInput}
        onCopy={(event) => copyAcrossUndrawn(editor, view, event, false)}
        onCut={(event) => copyAcrossUndrawn(editor, view, event, true)}
        decorate={decorate}
        scrollSelectionIntoView={scrollSelectionIntoViewOnFrame}
      />
    </ChunkViewContext.Provider>
  );
}
