// One folder row of the file tree: opens and closes on a click, takes dropped
// documents, and offers delete and rename on a right click.
import { memo, type ChangeEvent, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { useDroppable } from "@dnd-kit/core";
import { Folder } from "lucide-react";
import type { TFunction } from "i18next";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import { ContextMenuItem } from "@/components/ui/context-menu";
import { SidebarMenuItem, SidebarMenuSub } from "@/components/ui/sidebar";
import { cn } from "@/lib/utils";
import { deletePath } from "@/workspace/files-service";
import type { FileTreeEntry } from "@/workspace/types";
import { renderFileTreeItem } from "./render-file-tree-item";
import { RowMenu } from "./row-menu";
import { useTreeRows } from "./tree-context";
import { useRowsShown } from "./use-rows-shown";
import { reportFailure, ROW_FOCUS_CLASS } from "./sidebar-menu-item-file";
import { ROW_ATTRIBUTE, renameKeyHandler } from "./tree-keys";
import { useRename } from "./use-rename";

export interface SidebarMenuItemDirectoryViewProps {
  t: TFunction;
  input_ref: RefObject<HTMLInputElement | null>;
  directory_name: string;
  is_renaming: boolean;
  onDeleteContextMenuItemClick: () => void;
  onRenameContextMenuItemClick: () => void;
  onRenameInputChange: (event: ChangeEvent<HTMLInputElement>) => void;
  onRenameInputKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  is_over: boolean;
  drop_ref: (element: HTMLElement | null) => void;
  /** False for a row whose entry has no path: nothing to act on. */
  has_actions: boolean;
  /** The folder's path (the row's identity for the keyboard). */
  folder_path?: string;
  /** A key pressed while the row itself holds the focus (F2 renames). */
  onRowKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
  children: ReactNode;
}

export function SidebarMenuItemDirectoryView({
  t,
  input_ref,
  directory_name,
  is_renaming,
  onDeleteContextMenuItemClick,
  onRenameContextMenuItemClick,
  onRenameInputChange,
  onRenameInputKeyDown,
  is_over,
  drop_ref,
  has_actions,
  folder_path,
  onRowKeyDown,
  children,
}: SidebarMenuItemDirectoryViewProps) {
  return (
    <Collapsible
      ref={drop_ref}
      defaultOpen
      data-testid="file-tree-folder"
      className={cn("group/collapsible", is_over && "border-1 rounded-sm border-blue-400")}
    >
      <CollapsibleTrigger asChild>
        <SidebarMenuItem
          className={ROW_FOCUS_CLASS}
          tabIndex={-1}
          {...{ [ROW_ATTRIBUTE]: folder_path ?? "" }}
          onKeyDown={onRowKeyDown}
        >
          <RowMenu
            field={{
              input_ref,
              name: directory_name,
              is_renaming,
              onChange: onRenameInputChange,
              onKeyDown: onRenameInputKeyDown,
            }}
            icon={<Folder />}
            actions={
              has_actions && (
                <>
                  <ContextMenuItem data-testid="file-tree-folder-delete" onSelect={onDeleteContextMenuItemClick}>
                    {t("components.file_tree.folder.delete")}
                  </ContextMenuItem>
                  <ContextMenuItem data-testid="file-tree-folder-rename" onSelect={onRenameContextMenuItemClick}>
                    {t("components.file_tree.folder.rename")}
                  </ContextMenuItem>
                </>
              )
            }
          />
        </SidebarMenuItem>
      </CollapsibleTrigger>
      <CollapsibleContent>
        <SidebarMenuSub className="mr-0 pr-0">{children}</SidebarMenuSub>
      </CollapsibleContent>
    </Collapsible>
  );
}

/** Drawn again only when its entry (or one below it) changed. */
export const SidebarMenuItemDirectory = memo(function SidebarMenuItemDirectory({ folder }: { folder: FileTreeEntry }) {
  const { t } = useTreeRows();
  const children = folder.children ?? [];
  const shown = useRowsShown(children, renderFileTreeItem);
  const path = folder.path;
  const rename = useRename({
    t,
    kind: "directory",
    path,
    initial_name: folder.name,
    suffix: "",
    focus_on_start: false,
  });
  const { setNodeRef, isOver } = useDroppable({ id: path ?? `inert:${folder.name}`, disabled: !path });
  return (
    <SidebarMenuItemDirectoryView
      t={t}
      input_ref={rename.input_ref}
      directory_name={rename.name}
      is_renaming={rename.is_renaming}
      onDeleteContextMenuItemClick={() => path && reportFailure(deletePath(path), "[deletePath]")}
      onRenameContextMenuItemClick={rename.onRenameContextMenuItemClick}
      onRenameInputChange={rename.onRenameInputChange}
      onRenameInputKeyDown={rename.onRenameInputKeyDown}
      is_over={isOver}
      drop_ref={setNodeRef}
      has_actions={!!path}
      folder_path={path}
      onRowKeyDown={renameKeyHandler(rename, true)}
    >
      {shown}
    </SidebarMenuItemDirectoryView>
  );
});
