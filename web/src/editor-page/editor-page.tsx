// The editor route: opens the document named by the navigation state (or the
// file selected in the tree), shows a spinner until its editor is ready, then
// the writing surface.
import { DndContext } from "@dnd-kit/core";
import { LoaderCircle } from "lucide-react";
import {
  memo,
  startTransition,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { toast } from "sonner";
import { useLoadingIndicatorStream } from "@/ai/loading-indicator";
import { ROUTES, type EditorLocationState } from "@/lib/routes";
import type { DocumentEditor } from "@/documents/types";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { logError } from "@/lib/log";
import { markOpen, startOpenMarks } from "@/lib/open-marks";
import { NoCurrentFilePage } from "@/pages/no-current-file-page";
import { InvalidDocumentError } from "@/workspace/document-files";
import { useWorkspaceStore } from "@/workspace/store";
import { badgeDropTarget, useBadgeDropTracker } from "./badge-drop";
import { handleBadgeDrop } from "./content-badges";
import { useEditorDecorateCallback } from "./decorations";
import { EditorView } from "./editor-view";
import { handleCellEdgeKey } from "./cell-keys";
import { createShortcutDispatcher, describeThrown, isComposing, makeShortcutKeyDown } from "./shortcuts";
import { DRAWN_AT_ONCE_BLOCKS } from "./visible-chunks";

const doNothing = () => undefined;

/** A key that types one character: no shortcut modifier, no composition. */
export function isTypedCharacter(event: globalThis.KeyboardEvent): boolean {
  return [...event.key].length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey && !isComposing(event);
}

export function EditorPage() {
  return (
    <div className="editor-page">
      <ZorviEditor />
    </div>
  );
}

function Spinner() {
  return <LoaderCircle size={20} className="animate-spin" />;
}

/** The path of the document to show: the navigation's, else the file selected in the tree. */
function useRequestedPath(): string | null {
  const state = useLocation().state as EditorLocationState | null;
  const selected = useWorkspaceStore((s) => s.selected_file_path);
  if (state && typeof state.file_path === "string" && state.file_path !== "") return state.file_path;
  return selected !== "" ? selected : null;
}

export function ZorviEditor() {
  const { t } = useTranslation();
  const file_path = useRequestedPath();
  const [loadedEditor, setEditor] = useState<DocumentEditor | null>(null);
  // The translation key of the last load's failure, shown instead of an editor.
  const [failed, setFailed] = useState<string | null>(null);
  // Loads can end in any order; only the one asked for last may be shown.
  const lastAsked = useRef(0);
  // A document whose editor is kept is shown in the drawing that asks for it,
  // with no load's answer to wait for (nor a drawing of the one before); a
  // long one is drawn in slices all the same, as below.
  const kept = useEditorsStore((state) => (file_path === null ? undefined : state.editors.get(file_path)));
  const editor = (kept && kept.children.length <= DRAWN_AT_ONCE_BLOCKS ? kept : undefined) ?? loadedEditor;
  // An open begins with the drawing that first asks for its path.
  useMemo(() => file_path !== null && startOpenMarks(file_path), [file_path]);

  useEffect(() => {
    if (file_path === null) return;
    const ticket = ++lastAsked.current;
    setFailed(null);
    getOrCreateEditor(file_path).then(
      (loaded) => {
        if (ticket !== lastAsked.current) return;
        markOpen("editor");
        // The first drawing of a long document is work for several frames: as
        // a transition it is made in slices, with frames (and the spinner)
        // going on in between, and shown once it is whole. A shorter one is
        // drawn at once, in the frame that follows.
        if (loaded.children.length > DRAWN_AT_ONCE_BLOCKS) startTransition(() => setEditor(loaded));
        else setEditor(loaded);
        setFailed(null);
      },
      (error: unknown) => {
        void logError(`[ZorviEditor] failed to open ${file_path}: ${describeThrown(error)}`);
        if (ticket !== lastAsked.current) return;
        // A file that is no document says why; the document shown before goes,
        // so nothing typed now lands in it.
        const key = error instanceof InvalidDocumentError ? error.message : "components.zorvi_editor.index.load_failed";
        toast.error(t(key));
        setEditor(null);
        setFailed(key);
      },
    );
  }, [file_path, t]);

  // The document shown follows its file through the tree's operations: a
  // rename or move (its editor filed under the new path) makes the new path
  // the page's; a delete (its editor dropped) leaves for the no-file page, so
  // nothing typed goes into a document that no longer exists.
  const navigate = useNavigate();
  const shownPath = useRef<string | null>(null);
  useEffect(() => {
    if (editor === null) return;
    shownPath.current = editor.file_path;
    return useEditorsStore.subscribe((state) => {
      const was = shownPath.current;
      const now = editor.file_path;
      if (now === was) return;
      shownPath.current = now;
      const registered = now !== "" && state.editors.get(now) === editor;
      if (registered) {
        const moved: EditorLocationState = { file_path: now };
        void navigate(ROUTES.EDITOR, { replace: true, state: moved });
        return;
      }
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      setEditor(null);
      void navigate(ROUTES.EDITOR, { replace: true, state: null });
    });
  }, [editor, navigate]);

  // The loading indicator's stream is followed here while the page is shown.
  useLoadingIndicatorStream();
  // Reached with no document (a remembered "/editor" address): nothing will load.
  if (file_path === null) return <NoCurrentFilePage />;
  if (editor === null) {
    return failed !== null ? <p className="text-sm text-muted-foreground">{t(failed)}</p> : <Spinner />;
  }
  return <EditorPageBody editor={editor} />;
}

function BadgeDropTracker({ editor }: { editor: DocumentEditor }) {
  useBadgeDropTracker(editor);
  return null;
}

// Drawn again only for another document, not whenever the page is (a selection in the tree).
const EditorPageBody = memo(function EditorPageBody({ editor }: { editor: DocumentEditor }) {
  const dispatch = useMemo(() => createShortcutDispatcher(editor), [editor]);
  const onKeyDown = useMemo(() => {
    const shortcutKeyDown = makeShortcutKeyDown(dispatch);
    return (event: KeyboardEvent<HTMLDivElement>) => {
      shortcutKeyDown(event);
      handleCellEdgeKey(editor, event);
      // A typed character is the input's to insert: the framework's own key handling (moves, deletions, undo)
      // has nothing to do for it, and would first read the whole text of the block around the caret (a table).
      return isTypedCharacter(event.nativeEvent) || undefined;
    };
  }, [dispatch, editor]);
  const decorateCallback = useEditorDecorateCallback(editor);
  useState(() => markOpen("view"));
  // Another document starts at its top, also when it is shown after the navigation that asked for it.
  useLayoutEffect(() => {
    markOpen("mounted");
    window.scrollTo(0, 0);
  }, [editor]);
  return (
    <DndContext onDragEnd={({ active }) => handleBadgeDrop(editor, { active, over: badgeDropTarget() })}>
      <BadgeDropTracker editor={editor} />
      <EditorView
        editor={editor}
        initial_value={editor.children}
        onKeyDown={onKeyDown}
        onKeyUp={doNothing}
        decorateCallback={decorateCallback}
      />
    </DndContext>
  );
});
