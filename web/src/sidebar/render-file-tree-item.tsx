import type { FileTreeEntry } from "@/workspace/types";
import { SidebarMenuItemDirectory } from "./sidebar-menu-item-directory";
import { SidebarMenuItemFile } from "./sidebar-menu-item-file";

/** The row of one entry; rows are matched to entries by name within their level. */
export function renderFileTreeItem(entry: FileTreeEntry) {
  return entry.isDirectory ? (
    <SidebarMenuItemDirectory key={entry.name} folder={entry} />
  ) : (
    <SidebarMenuItemFile key={entry.name} file={entry} />
  );
}
