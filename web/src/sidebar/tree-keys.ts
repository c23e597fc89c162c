// The file tree from the keyboard. The tree is one stop of the Tab key: one
// row at a time can take the focus by Tab (the one focused last, else the open
// document's, else the first), the others only by the arrow keys. Up and Down
// move between the rows shown, Home and End to the first and last, Right opens
// a folder (or goes to its first row), Left closes it (or goes to the folder
// the row lies in); Enter and Space do what a click on the row does (open the
// document, open or close the folder); Shift+F10 and the menu key open the
// row's menu where the row stands. A row that goes away while it holds the
// focus (deleted, or renamed and so drawn anew) hands it on to its new self or
// to the row that takes its place, so that the keyboard is never left outside.
import { useCallback, useEffect, useRef, type FocusEvent, type KeyboardEvent, type RefObject } from "react";
import { useWorkspaceStore } from "@/workspace/store";
import { drawRowsNextTo } from "./use-rows-shown";

/** Every row carries this attribute, with its path as the value. */
export const ROW_ATTRIBUTE = "data-tree-row";
const ROW = `[${ROW_ATTRIBUTE}]`;
const FOLDER = '[data-testid="file-tree-folder"]';
const MENU = '[data-slot="context-menu-content"]';

const rowsOf = (tree: HTMLElement) => [...tree.querySelectorAll<HTMLElement>(ROW)];
const isFolder = (row: HTMLElement) => row.parentElement?.matches(FOLDER) ?? false;
const isOpen = (row: HTMLElement) => row.getAttribute("data-state") === "open";
/** The folder row that holds `row`, if any. */
function parentRow(row: HTMLElement): HTMLElement | null {
  const own = isFolder(row) ? row.parentElement : null;
  const folder = (own ?? row).parentElement?.closest<HTMLElement>(FOLDER);
  return folder?.querySelector<HTMLElement>(`:scope > ${ROW}`) ?? null;
}

/** The element a click on the row lands on: it opens the document, or opens or closes the folder. */
const clickTarget = (row: HTMLElement) => row.querySelector<HTMLElement>('[data-sidebar="menu-button"]') ?? row;

/** Opens the row's menu as a right click at its name would (for the keyboard). */
function openRowMenu(row: HTMLElement): void {
  const target = clickTarget(row);
  const box = target.getBoundingClientRect();
  target.dispatchEvent(
    new MouseEvent("contextmenu", {
      bubbles: true,
      cancelable: true,
      clientX: box.left + Math.min(24, box.width / 2),
      clientY: box.bottom,
      button: 2,
    }),
  );
  // Opened from the keyboard, the menu's first item takes the focus, so that the arrows walk its items.
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`${MENU} [role="menuitem"]`)?.focus());
}

/**
 * F2 on a row (not in its name field) renames it. A folder's field takes the focus at once (its menu item leaves
 * the focus where it is, but the keyboard has no other way into the field).
 */
export function renameKeyHandler(
  rename: {
    is_renaming: boolean;
    input_ref: RefObject<HTMLInputElement | null>;
    onRenameContextMenuItemClick: () => void;
  },
  focus_field: boolean,
) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "F2" || event.target !== event.currentTarget || rename.is_renaming) return;
    event.preventDefault();
    rename.onRenameContextMenuItemClick();
    if (focus_field)
      setTimeout(() => {
        rename.input_ref.current?.focus();
        rename.input_ref.current?.select();
      }, 0);
  };
}

export function useTreeKeyboard(tree: RefObject<HTMLElement | null>) {
  // The row that takes the Tab key's focus, by path.
  const current = useRef<string | null>(null);
  // What held the focus in the tree last (a row, or a row's name field), and the rows shown then.
  const focused = useRef<HTMLElement | null>(null);
  const known = useRef<string[]>([]);

  // The focus fell out of the tree with what held it: it goes to the same row drawn anew, else to a row that was
  // not there before (a renamed one), else to the row now at its place.
  const successor = useCallback((rows: HTMLElement[]) => {
    const held = focused.current;
    const was = held?.closest(ROW)?.getAttribute(ROW_ATTRIBUTE) ?? current.current;
    const before = known.current;
    return (
      rows.find((row) => row.getAttribute(ROW_ATTRIBUTE) === was) ??
      rows.find((row) => !before.includes(row.getAttribute(ROW_ATTRIBUTE) ?? "")) ??
      rows[Math.min(Math.max(before.indexOf(was ?? ""), 0), rows.length - 1)]
    );
  }, []);
  // The row's menu was opened from the keyboard: when it closes, the focus comes back to the tree.
  const from_keyboard = useRef(false);

  const settle = useCallback(() => {
    const root = tree.current;
    if (!root) return;
    const rows = rowsOf(root);
    const paths = rows.map((row) => row.getAttribute(ROW_ATTRIBUTE) ?? "");
    const held = focused.current;
    const active = document.activeElement;
    if (held && (!held.isConnected || (held as HTMLInputElement).disabled) && (!active || active === document.body)) {
      const next = successor(rows);
      if (next) next.focus();
      else focused.current = null;
    }
    known.current = paths;
    const selected = useWorkspaceStore.getState().selected_file_path;
    const stop =
      rows.find((row) => row.getAttribute(ROW_ATTRIBUTE) === current.current) ??
      rows.find((row) => row.getAttribute(ROW_ATTRIBUTE) === selected) ??
      rows[0];
    for (const row of root.querySelectorAll<HTMLElement>(`${ROW}[tabindex="0"]`)) if (row !== stop) row.tabIndex = -1;
    if (stop) stop.tabIndex = 0;
  }, [tree, successor]);

  // Rows come and go with listings, opened and closed folders and rows drawn as the view reaches them.
  useEffect(() => {
    const root = tree.current;
    if (!root) return;
    let frame = 0;
    const observer = new MutationObserver(() => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        settle();
      });
    });
    observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
    settle();
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [tree, settle]);

  const onFocus = useCallback(
    (event: FocusEvent<HTMLElement>) => {
      const target = event.target as HTMLElement;
      focused.current = target;
      const row = target.closest<HTMLElement>(ROW);
      if (!row) return;
      current.current = row.getAttribute(ROW_ATTRIBUTE);
      settle();
    },
    [settle],
  );

  const onBlur = useCallback(
    (event: FocusEvent<HTMLElement>) => {
      // Moved on to something outside the tree: nothing to hand back.
      const to = event.relatedTarget as Element | null;
      if (to && !tree.current?.contains(to) && !to.closest?.(MENU)) focused.current = null;
    },
    [tree],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      const row = event.target as HTMLElement;
      const root = tree.current;
      if (!root || !row.matches(ROW) || event.nativeEvent.isComposing) return;
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      let rows = rowsOf(root);
      // Rows not drawn yet between this row and the next (or the one before) are drawn first.
      const step = event.key === "ArrowDown" || event.key === "ArrowUp";
      if (step && drawRowsNextTo(root, row, rows, event.key === "ArrowDown")) rows = rowsOf(root);
      const index = rows.indexOf(row);
      const go = (to: HTMLElement | null | undefined) => to?.focus();
      const folder = isFolder(row);
      switch (event.key) {
        case "ArrowDown":
          go(rows[index + 1]);
          break;
        case "ArrowUp":
          go(rows[index - 1]);
          break;
        case "Home":
          go(rows[0]);
          break;
        case "End":
          go(rows[rows.length - 1]);
          break;
        case "ArrowRight":
          if (!folder) return;
          if (!isOpen(row)) row.click();
          else if (rows[index + 1] && parentRow(rows[index + 1]) === row) go(rows[index + 1]);
          break;
        case "ArrowLeft":
          if (folder && isOpen(row)) row.click();
          else go(parentRow(row));
          break;
        case "Enter":
        case " ":
          if (event.shiftKey) return;
          clickTarget(row).click();
          break;
        case "F10":
        case "ContextMenu":
          if (event.key === "F10" && !event.shiftKey) return;
          from_keyboard.current = true;
          openRowMenu(row);
          break;
        default:
          return;
      }
      event.preventDefault();
      event.stopPropagation();
    },
    [tree],
  );

  /** For the row menu's closing: true when it gave the focus back to the tree itself. */
  const returnFocus = useCallback(() => {
    if (!from_keyboard.current) return false;
    from_keyboard.current = false;
    const held = focused.current;
    const root = tree.current;
    const next = held?.isConnected && !(held as HTMLInputElement).disabled ? held : root && successor(rowsOf(root));
    if (!next) return false;
    next.focus();
    return true;
  }, [tree, successor]);

  return { onKeyDown, onFocus, onBlur, returnFocus };
}
