// The rename field of a file or folder row: renaming mode, the typed text,
// the commit by Enter or by a mouse press outside the field.
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { toast } from "sonner";
import type { TFunction } from "i18next";
import { join } from "@/lib/platform/path";
import { describeFileError, getParentPath, renamePath } from "@/workspace/files-service";
import { afterPaint } from "./after-paint";
import { restoreFocus } from "./writer-focus";

/** The field takes the focus this long after renaming starts (files). */
export const RENAME_FOCUS_DELAY_MS = 500;
/** Shortest accepted name, in UTF-16 code units. */
export const MIN_NAME_LENGTH = 2;

/**
 * The path of `name` in the folder of `path`, as the path join gives it, for
 * a plain name (no separator, not "." or ".."): the folder part of `path` as
 * listed and its own separator, without asking the platform; null for any
 * other name, which the platform's join resolves.
 */
export function besideOf(path: string, name: string): string | null {
  if (/[/\\]/.test(name) || name === "." || name === ".." || name.includes("\0")) return null;
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut <= 0) return null;
  return path.slice(0, cut + 1) + name;
}

export interface RenameOptions {
  t: TFunction;
  /** "file" or "directory": chooses the texts. */
  kind: "file" | "directory";
  path: string | undefined;
  /** What the field starts with. */
  initial_name: string;
  /** Appended to the typed name (a document keeps its format). */
  suffix: string;
  /** Files: the field takes the focus and selects its text after the delay. */
  focus_on_start: boolean;
}

export function useRename({ t, kind, path, initial_name, suffix, focus_on_start }: RenameOptions) {
  const [is_renaming, setIsRenaming] = useState(false);
  const [name, setName] = useState(initial_name);
  const input_ref = useRef<HTMLInputElement>(null);
  const latest = useRef({ name, path, suffix });
  latest.current = { name, path, suffix };
  const committing = useRef(false);

  const commit = useCallback(async () => {
    const { name: typed, path: old_path, suffix: kept } = latest.current;
    if (typed.length < MIN_NAME_LENGTH) {
      toast.error(t(`components.sidebar_menu_item_${kind}.name_too_short`));
      return;
    }
    if (!old_path || committing.current) return;
    committing.current = true;
    // The tree may draw the row anew under its new name as soon as the move is made, before this ends.
    const field_focused = document.activeElement === input_ref.current;
    try {
      const new_path = besideOf(old_path, typed + kept) ?? (await join(await getParentPath(old_path), typed + kept));
      await renamePath(old_path, new_path);
      setIsRenaming(false);
      // The field had the focus only for the name: it goes back where it was.
      const active = document.activeElement;
      if (field_focused && (active === input_ref.current || active === null || active === document.body))
        restoreFocus();
      // Once the renamed row is painted: the toast's entrance would hold that frame back.
      afterPaint(() => toast.success(t(`components.sidebar_menu_item_${kind}.renamed`)));
    } catch (error) {
      console.error("[rename]", error);
      toast.error(describeFileError(error));
    } finally {
      committing.current = false;
    }
  }, [t, kind]);

  useEffect(() => {
    if (!is_renaming || !focus_on_start) return;
    const timer = setTimeout(() => {
      input_ref.current?.focus();
      input_ref.current?.select();
    }, RENAME_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [is_renaming, focus_on_start]);

  useEffect(() => {
    if (!is_renaming) return;
    const onPress = (event: MouseEvent) => {
      const field = input_ref.current;
      if (field && event.target instanceof Node && field.contains(event.target)) return;
      void commit();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [is_renaming, commit]);

  const onRenameContextMenuItemClick = useCallback(() => {
    if (path) setIsRenaming(true);
  }, [path]);

  const onRenameInputChange = useCallback((event: ChangeEvent<HTMLInputElement>) => setName(event.target.value), []);

  const onRenameInputKeyDown = useCallback(
    (event: KeyboardEvent<HTMLInputElement>) => {
      // Enter that ends a composition (Korean input) only ends the composition.
      if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
      event.preventDefault();
      void commit();
    },
    [commit],
  );

  return { is_renaming, name, input_ref, onRenameContextMenuItemClick, onRenameInputChange, onRenameInputKeyDown };
}
