// What a file-tree row shows and offers on a right click: its name, a field
// that is disabled until the row is renamed, then edited in place with the
// Enter sign beside it, and the row's actions, which the tree's one context
// menu shows.
import type { ChangeEvent, KeyboardEvent, MouseEvent, ReactNode, RefObject } from "react";
import { CornerDownLeft } from "lucide-react";
import { Input } from "@/components/ui/input";
import { SidebarMenuButton } from "@/components/ui/sidebar";
import { cn } from "@/lib/utils";
import { useTreeRows } from "./tree-context";

export interface RowNameFieldProps {
  input_ref: RefObject<HTMLInputElement | null>;
  name: string;
  is_renaming: boolean;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
}

function RowNameField({ input_ref, name, is_renaming, onChange, onKeyDown }: RowNameFieldProps) {
  return (
    <>
      <Input
        ref={input_ref}
        data-testid="file-tree-name-input"
        value={name}
        disabled={!is_renaming}
        onChange={onChange}
        onKeyDown={onKeyDown}
        // Clicking into the field while renaming must not open the document or fold the folder.
        onClick={(event) => is_renaming && event.stopPropagation()}
        className={cn(
          "bg-gray-100 border-none focus-visible:ring-0 disabled:opacity-100 truncate",
          !is_renaming && "bg-transparent shadow-none",
        )}
      />
      {is_renaming && <CornerDownLeft />}
    </>
  );
}

/**
 * The context menu's content is drawn in a portal, but its events still pass
 * through the tree in the component tree: a click on an item must not open the
 * document or fold the folder, and a press must not start a drag.
 */
export function stopPropagation(event: { stopPropagation: () => void }): void {
  event.stopPropagation();
}

export interface RowMenuProps {
  field: RowNameFieldProps;
  /** Shown before the name while it is not renamed. */
  icon?: ReactNode;
  button_class?: string;
  onClick?: () => void;
  /** The context menu's items; none for a row with nothing to act on. */
  actions: ReactNode | null;
}

export function RowMenu({ field, icon, button_class, onClick, actions }: RowMenuProps) {
  const { showRowMenu } = useTreeRows();
  return (
    <SidebarMenuButton
      asChild
      className={button_class}
      onClick={onClick}
      onContextMenu={(event: MouseEvent) => showRowMenu(event, actions || null)}
    >
      <div>
        {!field.is_renaming && icon}
        <RowNameField {...field} />
      </div>
    </SidebarMenuButton>
  );
}
