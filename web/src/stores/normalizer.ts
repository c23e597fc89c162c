// Thread mode: while it is on, every block that an edit touches becomes a
// paragraph. One for the whole interface, in memory only.
import { create } from "zustand";

export type NormalizerName = "thread";

export interface NormalizerState {
  active_normalizer: NormalizerName | null;
  setNormalizer: (normalizer: NormalizerName | null) => void;
  toggleNormalizer: (normalizer: NormalizerName) => void;
  isThreadActive: () => boolean;
}

export const useNormalizerStore = create<NormalizerState>()((set, get) => ({
  active_normalizer: null,
  setNormalizer: (normalizer) => set({ active_normalizer: normalizer }),
  toggleNormalizer: (normalizer) =>
    set({ active_normalizer: get().active_normalizer === normalizer ? null : normalizer }),
  isThreadActive: () => get().active_normalizer === "thread",
}));
