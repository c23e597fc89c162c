// The local-storage record behind a persisted store. A record of another
// version, or one that cannot be read, is not handed to the store (it starts
// empty) and stays as it is: loading writes nothing over it. A write that
// local storage refuses (full) leaves the store in memory as it is; it is
// logged, or passed on to the caller of the change when the store asks so.
import type { PersistStorage, StorageValue } from "zustand/middleware";
import { logError } from "./log";

export interface StoredRecordOptions {
  version: number;
  /** Names the store in the console. */
  tag: string;
  /** A refused write throws out of the change that caused it instead of being logged. */
  refusedWriteThrows?: boolean;
}

/** The `version` and `storage` options of a persisted store. */
export function storedRecord<S>({ version, tag, refusedWriteThrows = false }: StoredRecordOptions): {
  version: number;
  storage: PersistStorage<S>;
} {
  const storage: PersistStorage<S> = {
    getItem: (name) => {
      const text = localStorage.getItem(name);
      if (text === null) return null;
      try {
        const record = JSON.parse(text) as StorageValue<S>;
        if (typeof record?.version === "number" && record.version !== version) return null;
        return record;
      } catch {
        return null;
      }
    },
    setItem: (name, value) => {
      try {
        localStorage.setItem(name, JSON.stringify(value));
      } catch (failure) {
        if (refusedWriteThrows) throw failure;
        console.error(`[${tag}] the record could not be stored`, failure);
      }
    },
    removeItem: (name) => localStorage.removeItem(name),
  };
  return { version, storage };
}

/** How much of an unusable record goes into the log. */
export const LOGGED_RECORD_LIMIT = 10000;

/**
 * The `merge` option of a persisted store whose record is outside input: the
 * stored fields are taken only when `read` can use them (it gives the fields
 * to take, or null). A record it cannot use would break the page on every
 * start, so the store keeps its initial state instead, the record is logged
 * and then removed.
 */
export function checkedMerge<S>(
  name: string,
  tag: string,
  read: (state: unknown) => Partial<S> | null,
): (persisted: unknown, current: S) => S {
  return (persisted, current) => {
    if (persisted === undefined) return current;
    let fields: Partial<S> | null;
    try {
      fields = read(persisted);
    } catch {
      fields = null;
    }
    if (fields !== null) return { ...current, ...fields };
    let text: string | null = null;
    try {
      text = localStorage.getItem(name);
    } catch {
      // Nothing more to log.
    }
    void logError(
      `[${tag}] the stored record could not be used, the store starts from its initial state: ${(text ?? "").slice(0, LOGGED_RECORD_LIMIT)}`,
    );
    // Set aside for good (it is in the log), so the next start does not meet
    // it again; a record of another version never reaches this point.
    try {
      localStorage.removeItem(name);
    } catch {
      // The store still starts from its initial state.
    }
    return current;
  };
}
