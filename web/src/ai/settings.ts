// The two AI settings kept across runs: the model named in every request and
// the lifetime of short-lived ("bombs") lines.
import { create } from "zustand";
import { createJSONStorage, persist, type PersistStorage, type StorageValue } from "zustand/middleware";
import { checkedMerge } from "@/lib/stored-record";

const STORE_VERSION = 0;

// Local storage through JSON; a record of another version reads as absent, so
// the initial values stay and loading writes nothing back.
function versionedStorage<S>(): PersistStorage<S> {
  const json = createJSONStorage<S>(() => localStorage)!;
  return {
    ...json,
    getItem: (name) => {
      const value = json.getItem(name) as StorageValue<S> | null;
      if (value && typeof value.version === "number" && value.version !== STORE_VERSION) return null;
      return value;
    },
  };
}

export const AI_MODELS = {
  openai: ["gpt-4.1-mini", "o4-mini", "gpt-4.1"],
} as const;

export const MODEL_LIST: readonly string[] = Object.values(AI_MODELS).flat();

export function getDefaultModel(): string {
  return MODEL_LIST[0] ?? "";
}

export interface AiSettingsState {
  selected_model: string;
  setSelectedModel: (model: string) => void;
}

export const useAiSettingsStore = create<AiSettingsState>()(
  persist(
    (set) => ({
      selected_model: getDefaultModel(),
      setSelectedModel: (model) => {
        if (MODEL_LIST.includes(model)) {
          set({ selected_model: model });
          return;
        }
        console.warn(` Attempted to set invalid model: ${model}. Falling back to default.`);
        set({ selected_model: getDefaultModel() });
      },
    }),
    {
      name: "ai-settings-storage",
      version: STORE_VERSION,
      storage: versionedStorage<Pick<AiSettingsState, "selected_model">>(),
      partialize: (s) => ({ selected_model: s.selected_model }),
      // A record that holds no fields is not used at all; a model no longer offered is set back below.
      merge: checkedMerge<AiSettingsState>("ai-settings-storage", "useAiSettingsStore", (state) => {
        if (typeof state !== "object" || state === null || Array.isArray(state)) return null;
        const { selected_model } = state as { selected_model?: unknown };
        // A value that names no model is set back, and written, once loaded.
        return selected_model === undefined ? {} : { selected_model: selected_model as string };
      }),
      onRehydrateStorage: () => (state, error) => {
        if (error) {
          console.error("Error rehydrating settings store:", error);
          return;
        }
        if (state && !MODEL_LIST.includes(state.selected_model)) {
          console.warn("Persisted AI model is no longer valid. Resetting to default.");
          state.setSelectedModel(getDefaultModel());
        }
      },
    },
  ),
);

export const BombsSpeed = { FAST: "FAST", NORMAL: "NORMAL", SLOW: "SLOW" } as const;
export type BombsSpeed = (typeof BombsSpeed)[keyof typeof BombsSpeed];

export const BOMBS_SPEED_MS: Record<BombsSpeed, number> = { FAST: 10000, NORMAL: 30000, SLOW: 60000 };

export interface InlineBombsSpeedState {
  speed: BombsSpeed;
  expiration_time_ms: number;
  setSpeed: (speed: BombsSpeed) => void;
}

export const useInlineBombsSpeedStore = create<InlineBombsSpeedState>()(
  persist(
    (set) => ({
      speed: BombsSpeed.NORMAL,
      expiration_time_ms: BOMBS_SPEED_MS.NORMAL,
      setSpeed: (speed) => set({ speed, expiration_time_ms: BOMBS_SPEED_MS[speed] }),
    }),
    {
      name: "inline-bombs-speed",
      version: STORE_VERSION,
      storage: versionedStorage<Pick<InlineBombsSpeedState, "speed" | "expiration_time_ms">>(),
      partialize: (s) => ({ speed: s.speed, expiration_time_ms: s.expiration_time_ms }),
    },
  ),
);
