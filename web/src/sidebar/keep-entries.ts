// A new listing laid over the one shown: every entry that did not change keeps
// the object it had, so its row (memoised on that object) is not drawn again;
// a level whose entries all stayed keeps its list. And a document's move or
// removal laid over the entries shown at once, as the next listing will give
// it, so that its row is drawn in its new place without waiting for that
// listing (which then changes nothing).
import { compareEntries } from "@/workspace/files-service";
import { getBaseName, isDocumentFile, nameWithoutExtension } from "@/workspace/paths";
import type { FileTreeEntry } from "@/workspace/types";

function sameFields(a: FileTreeEntry, b: FileTreeEntry): boolean {
  return (
    a.name === b.name &&
    a.isDirectory === b.isDirectory &&
    a.isFile === b.isFile &&
    a.isSymlink === b.isSymlink &&
    a.path === b.path &&
    a.name_without_extension === b.name_without_extension &&
    (a.children === undefined) === (b.children === undefined)
  );
}

/** `fresh` with the unchanged entries (and lists) of `shown` in place of their new copies. */
export function keepUnchanged(shown: readonly FileTreeEntry[], fresh: FileTreeEntry[]): FileTreeEntry[] {
  const by_name = new Map<string, FileTreeEntry>();
  for (const entry of shown) by_name.set(entry.name, entry);
  let all_kept = shown.length === fresh.length;
  const out = fresh.map((entry, i) => {
    const old = by_name.get(entry.name);
    const kept = old ? keepEntry(old, entry) : entry;
    if (kept !== shown[i]) all_kept = false;
    return kept;
  });
  return all_kept ? (shown as FileTreeEntry[]) : out;
}

function keepEntry(old: FileTreeEntry, entry: FileTreeEntry): FileTreeEntry {
  if (!sameFields(old, entry)) {
    // Changed itself; its unchanged children still keep theirs.
    if (old.children && entry.children) return { ...entry, children: keepUnchanged(old.children, entry.children) };
    return entry;
  }
  if (!old.children || !entry.children) return old;
  const children = keepUnchanged(old.children, entry.children);
  return children === old.children ? old : { ...entry, children };
}

/** The folder part of a path: everything before its last separator. */
const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
const isBelow = (path: string, folder: string) => path.startsWith(folder + "/") || path.startsWith(folder + "\\");

/** `entries` with the entry at `path` taken out (null: no entry there). */
function without(entries: FileTreeEntry[], path: string): { entries: FileTreeEntry[]; gone: FileTreeEntry } | null {
  const at = entries.findIndex((entry) => entry.path === path);
  if (at >= 0) return { entries: entries.filter((_, i) => i !== at), gone: entries[at]! };
  for (let i = 0; i < entries.length; i++) {
    const folder = entries[i]!;
    if (!folder.children || !folder.path || !isBelow(path, folder.path)) continue;
    const inner = without(folder.children, path);
    if (!inner) return null;
    return {
      entries: entries.map((entry, j) => (j === i ? { ...folder, children: inner.entries } : entry)),
      gone: inner.gone,
    };
  }
  return null;
}

/** `entries` with `entry` in its place by the listing's order. */
function sortedIn(entries: FileTreeEntry[], entry: FileTreeEntry): FileTreeEntry[] {
  const at = entries.findIndex((other) => compareEntries(entry, other) < 0);
  return at < 0 ? [...entries, entry] : [...entries.slice(0, at), entry, ...entries.slice(at)];
}

/** `entries` with `entry` among the entries of the folder at `folder`; null when that folder is not shown. */
function within(entries: FileTreeEntry[], folder: string, entry: FileTreeEntry): FileTreeEntry[] | null {
  for (let i = 0; i < entries.length; i++) {
    const shown = entries[i]!;
    if (!shown.children || !shown.path) continue;
    const children =
      shown.path === folder
        ? sortedIn(shown.children, entry)
        : isBelow(folder, shown.path)
          ? within(shown.children, folder, entry)
          : null;
    if (children) return entries.map((other, j) => (j === i ? { ...shown, children } : other));
  }
  return null;
}

/**
 * The entries shown after the document at `from` was moved to `to`, as the
 * next listing will give them; null when that listing has to tell (a folder
 * moved, an entry or a folder not shown).
 */
export function withDocumentMoved(shown: FileTreeEntry[], from: string, to: string): FileTreeEntry[] | null {
  const taken = without(shown, from);
  if (!taken || taken.gone.isDirectory || taken.gone.children) return null;
  const name = getBaseName(to);
  // A name the listing leaves out (hidden, or no document any more) is gone from the tree.
  if (name.startsWith(".") || !isDocumentFile(name)) return taken.entries;
  const moved: FileTreeEntry = { ...taken.gone, name, path: to, name_without_extension: nameWithoutExtension(name) };
  const folder = folderOf(to);
  // The workspace's own level: the folder its entries lie in.
  const top = shown.find((entry) => entry.path)?.path;
  if (top !== undefined && folderOf(top) === folder) return sortedIn(taken.entries, moved);
  return within(taken.entries, folder, moved);
}

/** The entries shown after the entry at `path` (a folder: with everything below it) was removed; null when not shown. */
export function withEntryRemoved(shown: FileTreeEntry[], path: string): FileTreeEntry[] | null {
  return without(shown, path)?.entries ?? null;
}
