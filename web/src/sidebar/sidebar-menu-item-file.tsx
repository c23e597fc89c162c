// One document row of the file tree: opens the document on a click, is dragged
// to move it, and offers delete, rename and put-to-folder on a right click.
import {
  memo,
  type ChangeEvent,
  type CSSProperties,
  type HTMLAttributes,
  type KeyboardEvent,
  type RefObject,
} from "react";
import { useDraggable } from "@dnd-kit/core";
import { toast } from "sonner";
import type { TFunction } from "i18next";
import { ContextMenuItem } from "@/components/ui/context-menu";
import { SidebarMenuItem } from "@/components/ui/sidebar";
import { cn } from "@/lib/utils";
import { deletePath, describeFileError, documentSuffix, putToUntitledFolder } from "@/workspace/files-service";
import { useWorkspaceStore } from "@/workspace/store";
import type { FileTreeEntry } from "@/workspace/types";
import { RowMenu } from "./row-menu";
import { useTreeRows } from "./tree-context";
import { ROW_ATTRIBUTE, renameKeyHandler } from "./tree-keys";

/** The focus ring of a row (the row itself takes the focus, not a control inside it). */
export const ROW_FOCUS_CLASS = "rounded-md outline-hidden focus-visible:ring-2 focus-visible:ring-neutral-500";
import { useRename } from "./use-rename";

export interface DraggableRow {
  drag_ref: (element: HTMLElement | null) => void;
  drag_attributes: HTMLAttributes<HTMLElement>;
  drag_listeners: HTMLAttributes<HTMLElement> | undefined;
  drag_style: CSSProperties;
}

export interface SidebarMenuItemFileViewProps extends DraggableRow {
  t: TFunction;
  input_ref: RefObject<HTMLInputElement | null>;
  file_path: string;
  onFileClick: () => void;
  hilight_menu_item: boolean;
  is_renaming: boolean;
  onRenameContextMenuItemClick: () => void;
  new_file_name: string;
  onRenameInputKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  onRenameInputChange: (event: ChangeEvent<HTMLInputElement>) => void;
  onDeleteContextMenuItemClick: () => void;
  onPutToUntitledFolderContextMenuItemClick: () => void;
  /** A key pressed while the row itself holds the focus (F2 renames). */
  onRowKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
}

export function SidebarMenuItemFileView({
  t,
  input_ref,
  file_path,
  onFileClick,
  hilight_menu_item,
  is_renaming,
  onRenameContextMenuItemClick,
  new_file_name,
  onRenameInputKeyDown,
  onRenameInputChange,
  onDeleteContextMenuItemClick,
  onPutToUntitledFolderContextMenuItemClick,
  onRowKeyDown,
  drag_ref,
  drag_attributes,
  drag_listeners,
  drag_style,
}: SidebarMenuItemFileViewProps) {
  return (
    <SidebarMenuItem
      ref={drag_ref}
      // A row out of view is neither laid out nor painted until it comes into view (it keeps its height).
      className={cn("[content-visibility:auto] [contain-intrinsic-size:auto_2rem]", ROW_FOCUS_CLASS)}
      style={drag_style}
      data-testid="file-tree-file"
      data-path={file_path || undefined}
      {...drag_attributes}
      {...drag_listeners}
      // The tree is one Tab stop: it gives this row the Tab key's focus when it is the tree's current row.
      tabIndex={-1}
      {...{ [ROW_ATTRIBUTE]: file_path }}
      onKeyDown={onRowKeyDown}
    >
      <RowMenu
        field={{
          input_ref,
          name: new_file_name,
          is_renaming,
          onChange: onRenameInputChange,
          onKeyDown: onRenameInputKeyDown,
        }}
        button_class={cn("truncate", hilight_menu_item && "bg-gray-100 font-semibold")}
        onClick={onFileClick}
        actions={
          file_path && (
            <>
              <ContextMenuItem data-testid="file-tree-file-delete" onSelect={onDeleteContextMenuItemClick}>
                {t("components.file_tree.file.delete")}
              </ContextMenuItem>
              {!is_renaming && (
                <ContextMenuItem data-testid="file-tree-file-rename" onSelect={onRenameContextMenuItemClick}>
                  {t("components.file_tree.file.rename")}
                </ContextMenuItem>
              )}
              <ContextMenuItem
                data-testid="file-tree-file-put-to-folder"
                onSelect={onPutToUntitledFolderContextMenuItemClick}
              >
                {t("components.file_tree.file.put_to_folder")}
              </ContextMenuItem>
            </>
          )
        }
      />
    </SidebarMenuItem>
  );
}

/** Runs a tree operation; a failure shows its toast and leaves everything as it was. */
export function reportFailure(operation: Promise<unknown>, tag: string): void {
  operation.catch((error) => {
    console.error(tag, error);
    toast.error(describeFileError(error));
  });
}

/** Drawn again only when its entry changed (a listing keeps unchanged entries' objects). */
export const SidebarMenuItemFile = memo(function SidebarMenuItemFile({ file }: { file: FileTreeEntry }) {
  const { t, openDocument } = useTreeRows();
  const path = file.path;
  // Only the rows whose highlight changes are drawn again when another document is selected.
  const selected = useWorkspaceStore((s) => !!path && s.selected_file_path === path);
  const rename = useRename({
    t,
    kind: "file",
    path,
    initial_name: file.name_without_extension ?? file.name,
    suffix: documentSuffix(file.name),
    focus_on_start: true,
  });
  const { setNodeRef, attributes, listeners, transform } = useDraggable({
    id: path ?? `inert:${file.name}`,
    disabled: !path || rename.is_renaming,
  });

  const onFileClick = () => {
    if (!path || rename.is_renaming) return;
    openDocument(path);
  };

  return (
    <SidebarMenuItemFileView
      t={t}
      input_ref={rename.input_ref}
      file_path={path ?? ""}
      onFileClick={onFileClick}
      hilight_menu_item={selected}
      is_renaming={rename.is_renaming}
      onRenameContextMenuItemClick={rename.onRenameContextMenuItemClick}
      new_file_name={rename.name}
      onRenameInputKeyDown={rename.onRenameInputKeyDown}
      onRenameInputChange={rename.onRenameInputChange}
      onDeleteContextMenuItemClick={() => path && reportFailure(deletePath(path), "[deletePath]")}
      onPutToUntitledFolderContextMenuItemClick={() =>
        path && reportFailure(putToUntitledFolder(path), "[putToUntitledFolder]")
      }
      onRowKeyDown={renameKeyHandler(rename, false)}
      drag_ref={setNodeRef}
      drag_attributes={attributes as HTMLAttributes<HTMLElement>}
      drag_listeners={path ? (listeners as HTMLAttributes<HTMLElement> | undefined) : undefined}
      drag_style={transform ? { transform: `translate3d(${transform.x}px, ${transform.y}px, 0)`, zIndex: 20 } : {}}
    />
  );
});
