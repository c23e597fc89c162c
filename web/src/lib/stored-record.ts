// The local-storage record behind a persisted store. A record of another
// version, or one that cannot be read, is not handed to the store (it starts
// empty) and stays as it is: loading writes nothing over it. A write that
// local storage refuses (full) leaves the store in memory as it is; it is
// logged, or passed on to the caller of the change when the store asks so.
import type { PersistStorage, StorageValue } from "zustand/middleware";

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
