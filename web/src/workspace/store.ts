// The chosen workspace folder and the onboarding flag, persisted in local
// storage. Only `workspace_path` of the workspace store is stored.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export interface WorkspaceState {
  workspace_path: string;
  selected_file_path: string;
  version: number;
  setWorkspacePath: (path: string) => void;
  setSelectedFilePath: (path: string) => void;
  increaseVersion: () => void;
  clearWorkspace: () => void;
}

export const useWorkspaceStore = create<WorkspaceState>()(
  persist(
    (set) => ({
      workspace_path: "",
      selected_file_path: "",
      version: 0,
      setWorkspacePath: (path) => set({ workspace_path: path }),
      setSelectedFilePath: (path) => set({ selected_file_path: path }),
      increaseVersion: () => set((s) => ({ version: s.version + 1 })),
      clearWorkspace: () => set({ workspace_path: "", selected_file_path: "", version: 0 }),
    }),
    {
      name: "workspace-storage",
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ workspace_path: s.workspace_path }),
      // A stored record of another shape leaves the initial state in place.
      merge: (stored, current) => {
        const path = (stored as { workspace_path?: unknown } | null)?.workspace_path;
        return typeof path === "string" ? { ...current, workspace_path: path } : current;
      },
      onRehydrateStorage: () => (_state, error) => {
        if (error) console.error("Error rehydrating workspace store:", error);
      },
    },
  ),
);

export interface OnboardingState {
  is_onboarding_completed: boolean;
  completeOnboarding: () => void;
}

export const useOnboardingStore = create<OnboardingState>()(
  persist(
    (set) => ({
      is_onboarding_completed: false,
      completeOnboarding: () => set({ is_onboarding_completed: true }),
    }),
    {
      name: "onboarding-storage",
      version: 0,
      storage: createJSONStorage(() => localStorage),
      merge: (stored, current) => {
        const done = (stored as { is_onboarding_completed?: unknown } | null)?.is_onboarding_completed;
        return typeof done === "boolean" ? { ...current, is_onboarding_completed: done } : current;
      },
    },
  ),
);
