// The workspace's folders and documents. The tree lists the workspace again
// whenever the workspace or its reload counter changes; of overlapping
// listings the most recently started one wins. Entries that did not change
// keep their objects across listings, so only the rows of changed entries are
// drawn again. A document moved or renamed (or an entry deleted) is shown so
// at once, before the listing that follows confirms it.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { useDroppable } from "@dnd-kit/core";
import { useNavigate } from "react-router";
import { useTranslation } from "react-i18next";
import { getOrCreateEditor } from "@/editor/registry";
import { startOpenMarks } from "@/lib/open-marks";
import { ContextMenu, ContextMenuContent, ContextMenuTrigger } from "@/components/ui/context-menu";
import { SidebarGroup, SidebarGroupContent, SidebarMenu } from "@/components/ui/sidebar";
import { ROUTES, type EditorLocationState } from "@/lib/routes";
import { cn } from "@/lib/utils";
import { listWorkspaceTree } from "@/workspace/files-service";
import { useWorkspaceStore } from "@/workspace/store";
import type { FileTreeEntry } from "@/workspace/types";
import { followEntryChanges } from "@/workspace/entry-changes";
import { afterPaint } from "./after-paint";
import { keepUnchanged, withDocumentMoved, withEntryRemoved } from "./keep-entries";
import { renderFileTreeItem } from "./render-file-tree-item";
import { stopPropagation } from "./row-menu";
import { TreeRowsContext, type TreeRows } from "./tree-context";
import { useRowsShown } from "./use-rows-shown";
import { useTreeKeyboard } from "./tree-keys";
import { rememberFocus, restoreFocus } from "./writer-focus";

/**
 * A press on a document's row starts reading the document: by the time the
 * press ends in a click, which opens it, its editor is often ready. A press
 * that ends otherwise (a drag, a press let go elsewhere) leaves the editor
 * kept, as one opened before.
 */
function loadOnPress(event: PointerEvent<HTMLElement>): void {
  if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey || !(event.target instanceof Element)) return;
  const button = event.target.closest('[data-sidebar="menu-button"]');
  const path = button?.closest('[data-testid="file-tree-file"]')?.getAttribute("data-path");
  if (!path) return;
  startOpenMarks(path);
  // The click asks again, and so meets a failure itself.
  getOrCreateEditor(path).catch(() => undefined);
}

export function FileTree() {
  const { t } = useTranslation();
  const workspace_path = useWorkspaceStore((s) => s.workspace_path);
  const version = useWorkspaceStore((s) => s.version);
  const [entries, setEntries] = useState<FileTreeEntry[]>([]);
  const started = useRef(0);
  const answered = useRef(0);
  const { setNodeRef, isOver } = useDroppable({ id: workspace_path });
  const navigate = useNavigate();
  const latest_navigate = useRef(navigate);
  latest_navigate.current = navigate;
  const openDocument = useCallback((file_path: string) => {
    useWorkspaceStore.getState().setSelectedFilePath(file_path);
    const state: EditorLocationState = { file_path };
    void latest_navigate.current(ROUTES.EDITOR, { state });
  }, []);

  // The one context menu of all rows. A right click on a row claims the event
  // with that row's actions on its way up to the tree; a right click elsewhere,
  // or on a row with nothing to act on, opens no menu.
  const [menu_actions, setMenuActions] = useState<ReactNode | null>(null);
  const claim = useRef<{ event: Event; actions: ReactNode | null } | null>(null);
  const pressed_for_menu = useRef(false);
  const list = useRef<HTMLUListElement>(null);
  const keyboard = useTreeKeyboard(list);
  const showRowMenu = useCallback((event: MouseEvent, actions: ReactNode | null) => {
    claim.current = { event: event.nativeEvent, actions };
    setMenuActions(actions);
  }, []);
  const onTreeContextMenu = (event: MouseEvent) => {
    // A menu opened without a press (the keyboard's menu key) finds the focus where the writer had it.
    if (!pressed_for_menu.current) rememberFocus();
    pressed_for_menu.current = false;
    const claimed = claim.current?.event === event.nativeEvent ? claim.current : null;
    claim.current = null;
    // A prevented event is left alone by the menu's trigger.
    if (!claimed?.actions) event.preventDefault();
  };
  // A press of the main button starts reading the document on the row. The
  // menu hands the focus back to where the writer was (the document's
  // editable with its selection), not to the tree.
  const onTreePointerDown = (event: PointerEvent<HTMLElement>) => {
    if (event.button === 0) {
      loadOnPress(event);
      return;
    }
    if (event.button !== 2) return;
    // Before the press moves the focus to the row.
    rememberFocus();
    pressed_for_menu.current = true;
  };
  // A menu opened from the keyboard gives the focus back to the tree's row.
  const onMenuCloseAutoFocus = (event: Event) => {
    if (keyboard.returnFocus() || restoreFocus()) event.preventDefault();
  };
  const shown = useRowsShown(entries, renderFileTreeItem, workspace_path);
  const rows = useMemo<TreeRows>(() => ({ t, openDocument, showRowMenu }), [t, openDocument, showRowMenu]);

  // A move or delete just laid over the rows shown: the listing that follows it
  // waits until that is painted (a long folder's listing would hold the frame back).
  const changed_in_place = useRef(false);
  useEffect(
    () =>
      followEntryChanges({
        moved: (from, to) => {
          changed_in_place.current = true;
          setEntries((shown) => withDocumentMoved(shown, from, to) ?? shown);
        },
        deleted: (path) => {
          changed_in_place.current = true;
          setEntries((shown) => withEntryRemoved(shown, path) ?? shown);
        },
      }),
    [],
  );

  useEffect(() => {
    const listing = ++started.current;
    const startListing = () =>
      void listWorkspaceTree().then((list) => {
        // An answer older than one already received is dropped.
        if (listing < answered.current) return;
        answered.current = listing;
        if (list) setEntries((shown) => keepUnchanged(shown, list));
      });
    if (!changed_in_place.current) {
      startListing();
      return;
    }
    changed_in_place.current = false;
    // A later change lists anew in place of this listing.
    return afterPaint(startListing);
  }, [workspace_path, version]);

  return (
    <SidebarGroup>
      <SidebarGroupContent
        ref={setNodeRef}
        data-testid="file-tree"
        className={cn(isOver && "border-1 rounded-sm border-blue-400")}
      >
        <TreeRowsContext value={rows}>
          <ContextMenu>
            <ContextMenuTrigger asChild onContextMenu={onTreeContextMenu} onPointerDownCapture={onTreePointerDown}>
              <SidebarMenu
                ref={list}
                onKeyDown={keyboard.onKeyDown}
                onFocus={keyboard.onFocus}
                onBlur={keyboard.onBlur}
              >
                {shown}
              </SidebarMenu>
            </ContextMenuTrigger>
            {menu_actions && (
              // Its events pass through the tree in the component tree: a click
              // on an item must not open a document or fold a folder.
              <ContextMenuContent
                onClick={stopPropagation}
                onPointerDown={stopPropagation}
                onCloseAutoFocus={onMenuCloseAutoFocus}
              >
                {menu_actions}
              </ContextMenuContent>
            )}
          </ContextMenu>
        </TreeRowsContext>
      </SidebarGroupContent>
    </SidebarGroup>
  );
}
