// The workspace's folders and documents. The tree lists the workspace again
// whenever the workspace or its reload counter changes; of overlapping
// listings the most recently started one wins. Entries that did not change
// keep their objects across listings, so only the rows of changed entries are
// drawn again.
import { useCallback, useEffect, useRef, useState } from "react";
import { useDroppable } from "@dnd-kit/core";
import { useNavigate } from "react-router";
import { SidebarGroup, SidebarGroupContent, SidebarMenu } from "@/components/ui/sidebar";
import { ROUTES, type EditorLocationState } from "@/app/routes";
import { cn } from "@/lib/utils";
import { listWorkspaceTree } from "@/workspace/files-service";
import { useWorkspaceStore } from "@/workspace/store";
import type { FileTreeEntry } from "@/workspace/types";
import { keepUnchanged } from "./keep-entries";
import { OpenDocumentContext } from "./open-document";
import { renderFileTreeItem } from "./render-file-tree-item";

export function FileTree() {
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

  useEffect(() => {
    const listing = ++started.current;
    void listWorkspaceTree().then((list) => {
      // An answer older than one already received is dropped.
      if (listing < answered.current) return;
      answered.current = listing;
      if (list) setEntries((shown) => keepUnchanged(shown, list));
    });
  }, [workspace_path, version]);

  return (
    <SidebarGroup>
      <SidebarGroupContent
        ref={setNodeRef}
        data-testid="file-tree"
        className={cn(isOver && "border-1 rounded-sm border-blue-400")}
      >
        <OpenDocumentContext value={openDocument}>
          <SidebarMenu>{entries.map(renderFileTreeItem)}</SidebarMenu>
        </OpenDocumentContext>
      </SidebarGroupContent>
    </SidebarGroup>
  );
}
