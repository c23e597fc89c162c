import { afterEach, describe, expect, it, vi } from "vitest";

// Each case loads the stores afresh, so they read local storage as at start.
async function freshStores() {
  vi.resetModules();
  return import("./store");
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("workspace store", () => {
  it("stores exactly the workspace path, rewritten after every change", async () => {
    const { useWorkspaceStore } = await freshStores();
    const s = useWorkspaceStore.getState();
    s.setWorkspacePath("/home/u/한글 ws");
    expect(localStorage.getItem("workspace-storage")).toBe(
      '{"state":{"workspace_path":"/home/u/한글 ws"},"version":0}',
    );
    s.setSelectedFilePath("/home/u/한글 ws/a.json");
    s.increaseVersion();
    s.increaseVersion();
    expect(useWorkspaceStore.getState().version).toBe(2);
    expect(localStorage.getItem("workspace-storage")).toBe(
      '{"state":{"workspace_path":"/home/u/한글 ws"},"version":0}',
    );
    s.clearWorkspace();
    expect(useWorkspaceStore.getState()).toMatchObject({ workspace_path: "", selected_file_path: "", version: 0 });
    expect(localStorage.getItem("workspace-storage")).toBe('{"state":{"workspace_path":""},"version":0}');
  });

  it("starts from the stored path with no selection and the counter at 0", async () => {
    localStorage.setItem(
      "workspace-storage",
      '{"state":{"workspace_path":"/ws","selected_file_path":"/ws/a.json","version":7},"version":0}',
    );
    const { useWorkspaceStore } = await freshStores();
    expect(useWorkspaceStore.getState()).toMatchObject({ workspace_path: "/ws", selected_file_path: "", version: 0 });
  });

  it.each([
    ["not JSON", "{oops", true],
    ["a path that is not text", '{"state":{"workspace_path":42},"version":0}', false],
    ["no state", '{"version":0}', false],
    ["null", "null", false],
  ])("a stored value that is %s leaves the initial state", async (_name, stored, logged) => {
    localStorage.setItem("workspace-storage", stored);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { useWorkspaceStore } = await freshStores();
    expect(useWorkspaceStore.getState()).toMatchObject({ workspace_path: "", selected_file_path: "", version: 0 });
    if (logged) expect(error).toHaveBeenCalledWith("Error rehydrating workspace store:", expect.any(SyntaxError));
  });
});

describe("onboarding store", () => {
  it("stores its whole state and reads it back", async () => {
    let { useOnboardingStore } = await freshStores();
    expect(useOnboardingStore.getState().is_onboarding_completed).toBe(false);
    useOnboardingStore.getState().completeOnboarding();
    expect(localStorage.getItem("onboarding-storage")).toBe('{"state":{"is_onboarding_completed":true},"version":0}');
    ({ useOnboardingStore } = await freshStores());
    expect(useOnboardingStore.getState().is_onboarding_completed).toBe(true);
  });

  it.each(["{oops", '{"state":{"is_onboarding_completed":"yes"},"version":0}'])(
    "ignores the stored value %s",
    async (stored) => {
      localStorage.setItem("onboarding-storage", stored);
      const { useOnboardingStore } = await freshStores();
      expect(useOnboardingStore.getState().is_onboarding_completed).toBe(false);
    },
  );
});
