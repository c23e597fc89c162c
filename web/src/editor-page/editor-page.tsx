// The editor route: opens the document named by the navigation state (or the
// file selected in the tree), shows a spinner until its editor is ready, then
// the writing surface.
import { DndContext } from "@dnd-kit/core";
import { LoaderCircle } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation } from "react-router";
import { toast } from "sonner";
import { useLoadingIndicatorStream } from "@/ai/loading-indicator";
import type { EditorLocationState } from "@/app/routes";
import type { DocumentEditor } from "@/documents/types";
import { getOrCreateEditor } from "@/editor/registry";
import { logError } from "@/lib/log";
import { NoCurrentFilePage } from "@/pages/no-current-file-page";
import { useWorkspaceStore } from "@/workspace/store";
import { handleBadgeDrop } from "./content-badges";
import { useEditorDecorateCallback } from "./decorations";
import { ZorviEditorComponent } from "./editor-view";
import { createShortcutDispatcher, describeThrown, makeShortcutKeyDown } from "./shortcuts";

const doNothing = () => undefined;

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
  const [editor, setEditor] = useState<DocumentEditor | null>(null);
  const [failed, setFailed] = useState(false);
  // Loads can end in any order; only the one asked for last may be shown.
  const lastAsked = useRef(0);

  useEffect(() => {
    if (file_path === null) return;
    const ticket = ++lastAsked.current;
    setFailed(false);
    getOrCreateEditor(file_path).then(
      (loaded) => {
        if (ticket !== lastAsked.current) return;
        setEditor(loaded);
        setFailed(false);
      },
      (error: unknown) => {
        void logError(`[ZorviEditor] failed to open ${file_path}: ${describeThrown(error)}`);
        if (ticket !== lastAsked.current) return;
        toast.error(t("components.zorvi_editor.index.load_failed"));
        setFailed(true);
      },
    );
  }, [file_path, t]);

  // The loading indicator's stream is followed here while the page is shown.
  useLoadingIndicatorStream();
  // Reached with no document (a remembered "/editor" address): nothing will load.
  if (file_path === null) return <NoCurrentFilePage />;
  if (editor === null) {
    return failed ? (
      <p className="text-sm text-muted-foreground">{t("components.zorvi_editor.index.load_failed")}</p>
    ) : (
      <Spinner />
    );
  }
  return <EditorView editor={editor} />;
}

function EditorView({ editor }: { editor: DocumentEditor }) {
  const dispatch = useMemo(() => createShortcutDispatcher(editor), [editor]);
  const onKeyDown = useMemo(() => makeShortcutKeyDown(dispatch), [dispatch]);
  const decorateCallback = useEditorDecorateCallback(editor);
  return (
    <DndContext onDragEnd={(event) => handleBadgeDrop(editor, event)}>
      <ZorviEditorComponent
        editor={editor}
        initial_value={editor.children}
        onKeyDown={onKeyDown}
        onKeyUp={doNothing}
        decorateCallback={decorateCallback}
      />
    </DndContext>
  );
}
