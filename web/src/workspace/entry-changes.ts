// What the file service tells those that hold something by a document's path
// (the open editors): that an entry was moved or renamed, or deleted. They
// hear it at once, while the change still holds back every write, so that a
// pending save goes to the new path and nothing recreates a deleted file.

export interface EntryChangeListener {
  /** The entry at `from` (a folder: with everything below it) is now at `to`. */
  moved(from: string, to: string): void;
  /** The entry at `path` (a folder: with everything below it) is gone. */
  deleted(path: string): void;
}

const listeners = new Set<EntryChangeListener>();

/** Tells the listener of every later move and delete; the answer stops that. */
export function followEntryChanges(listener: EntryChangeListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function announceMoved(from: string, to: string): void {
  for (const listener of listeners) listener.moved(from, to);
}

export function announceDeleted(path: string): void {
  for (const listener of listeners) listener.deleted(path);
}
