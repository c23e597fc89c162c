// A new listing laid over the one shown: every entry that did not change keeps
// the object it had, so its row (memoised on that object) is not drawn again;
// a level whose entries all stayed keeps its list.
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
