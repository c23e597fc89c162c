// The suggested revisions that the decorations look up by node. The review
// of the document fills this list; until then it stays empty.
import { create } from "zustand";

export interface RevisionRecord {
  function_id: string;
  function_name: string;
  function_arguments: Record<string, unknown>;
  timestamp: number;
  file_path: string;
}

export const useRevisionListStore = create<{ revisions: RevisionRecord[] }>()(() => ({ revisions: [] }));

export function useRevisionList(): RevisionRecord[] {
  return useRevisionListStore((s) => s.revisions);
}

/** The first revision, in list order, whose arguments name the node. */
export function getRevisionByNodeId(node_id: string): RevisionRecord | null {
  return useRevisionListStore.getState().revisions.find((r) => r.function_arguments?.node_id === node_id) ?? null;
}
