// The suggested revisions of the document reviews, in the order they came,
// held in memory for the life of the page. The decorations look them up by
// node; accepting or rejecting one removes it.
import { create } from "zustand";

export interface Revision {
  function_id: string;
  function_name: string;
  function_arguments: Record<string, unknown>;
  timestamp: number;
  file_path: string;
}

export type RevisionRecord = Revision;

interface RevisionsState {
  revisions: Revision[];
  addRevision: (
    function_id: string,
    function_name: string,
    function_arguments: Record<string, unknown>,
    file_path: string,
  ) => void;
  removeRevision: (function_id: string) => void;
  getRevision: (function_id: string) => Revision | null;
  /**
   * The first revision, in list order, whose arguments name the node. With a
   * file path, only revisions made for that document count: a revision never
   * shows in, or changes, another document that shares node ids.
   */
  getRevisionByNodeId: (node_id: string, file_path?: string) => Revision | null;
  getRevisionArguments: (function_id: string) => Record<string, unknown> | null;
  allRevisions: () => Revision[];
  clearRevisions: () => void;
}

export const useRevisionsStore = create<RevisionsState>()((set, get) => ({
  revisions: [],
  addRevision: (function_id, function_name, function_arguments, file_path) =>
    set((s) => ({
      revisions: [...s.revisions, { function_id, function_name, function_arguments, file_path, timestamp: Date.now() }],
    })),
  removeRevision: (function_id) => {
    if (function_id === "") return;
    set((s) => ({ revisions: s.revisions.filter((r) => r.function_id !== function_id) }));
  },
  getRevision: (function_id) => get().revisions.find((r) => r.function_id === function_id) ?? null,
  getRevisionByNodeId: (node_id, file_path) =>
    get().revisions.find(
      (r) => r.function_arguments?.node_id === node_id && (file_path === undefined || r.file_path === file_path),
    ) ?? null,
  getRevisionArguments: (function_id) => get().getRevision(function_id)?.function_arguments ?? null,
  allRevisions: () => get().revisions,
  clearRevisions: () => set({ revisions: [] }),
}));

export const useRevisionListStore = useRevisionsStore;

export function useRevisionList(): Revision[] {
  return useRevisionsStore((s) => s.revisions);
}

export function getRevisionByNodeId(node_id: string, file_path?: string): Revision | null {
  return useRevisionsStore.getState().getRevisionByNodeId(node_id, file_path);
}
