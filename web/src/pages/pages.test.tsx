// The home, workspace, no-file and settings pages: what they show for a
// session, where their buttons lead and what they ask the shell for.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { i18n } from "@/i18n";

// The settings page reaches the session layer, whose client needs an address;
// nothing here talks to it.
vi.hoisted(() => {
  vi.stubEnv("VITE_BACKEND_URL", "http://127.0.0.1:9");
  vi.stubEnv("VITE_BACKEND_ANON_KEY", "local-anon-key");
  vi.stubEnv("VITE_GUIDES_URL", "https://guides.example.test/start");
});
import { ROUTES, type LayoutContext } from "@/lib/routes";
import { useWorkspaceStore } from "@/workspace/store";
import { OnboardingPage } from "./onboarding-page";
import { WorkSpacePage } from "./work-space-page";
import { NoCurrentFilePage } from "./no-current-file-page";
import { SettingsPage } from "./settings-page";

let calls: { cmd: string; args: Record<string, unknown> }[];
let answer: (cmd: string) => Promise<unknown>;

beforeEach(async () => {
  await i18n.changeLanguage("en");
  calls = [];
  answer = async (cmd) => (cmd === "plugin:app|version" ? "0.7.1" : null);
  window.__ZORVI_IPC__ = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      return answer(cmd);
    },
    listen: async () => async () => undefined,
    unlisten: async () => null,
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  useWorkspaceStore.setState({ workspace_path: "", selected_file_path: "" });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(path: string, isAuthenticated = false) {
  const context: LayoutContext = { isAuthenticated };
  const router = createMemoryRouter(
    [
      {
        element: <Outlet context={context} />,
        children: [
          { path: "/start", element: <p>before</p> },
          { path: ROUTES.HOME, element: <OnboardingPage /> },
          { path: ROUTES.AUTH, element: <p>auth page</p> },
          { path: ROUTES.AUTH_RESET_PASSWORD, element: <p>reset page</p> },
          { path: ROUTES.SETTINGS, element: <SettingsPage /> },
          { path: ROUTES.WORKSPACE, element: <WorkSpacePage /> },
          { path: ROUTES.NO_CURRENT_FILE, element: <NoCurrentFilePage /> },
        ],
      },
    ],
    { initialEntries: ["/start", path], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return router;
}
const commands = () => calls.filter((c) => c.cmd !== "plugin:log|log");

describe("home page", () => {
  const rows = [
    { name: "without a workspace, Start opens the workspace page", workspace: "", to: ROUTES.WORKSPACE },
    { name: "with a workspace, Start opens the no-file page", workspace: "/home/w/docs", to: ROUTES.NO_CURRENT_FILE },
  ];
  for (const row of rows) {
    it(row.name, () => {
      useWorkspaceStore.setState({ workspace_path: row.workspace });
      const router = show(ROUTES.HOME);
      fireEvent.click(screen.getByTestId("start-button"));
      expect(router.state.location.pathname).toBe(row.to);
      // The home page is replaced, not kept behind it.
      router.navigate(-1);
      return waitFor(() => expect(router.state.location.pathname).toBe("/start"));
    });
  }

  it("shows the sign-up link only without an account, leading to /auth", async () => {
    show(ROUTES.HOME, true);
    expect(screen.queryByTestId("sign-up-button")).toBeNull();
    cleanup();
    const router = show(ROUTES.HOME, false);
    const link = screen.getByTestId("sign-up-button");
    expect(link.textContent).toBe("Join Zorvi");
    fireEvent.click(link);
    await waitFor(() => expect(router.state.location.pathname).toBe(ROUTES.AUTH));
  });

  it("the features button opens the guides page and swallows a refusal", async () => {
    answer = async (cmd) => (cmd === "plugin:shell|open" ? Promise.reject("failed to open address") : null);
    const router = show(ROUTES.HOME);
    fireEvent.click(screen.getByTestId("features-button"));
    await waitFor(() => expect(commands().map((c) => c.cmd)).toEqual(["plugin:shell|open"]));
    expect(commands()[0].args).toEqual({ path: "https://guides.example.test/start" });
    expect(router.state.location.pathname).toBe(ROUTES.HOME);
  });
});

describe("workspace page", () => {
  const rows = [
    {
      name: "a chosen folder becomes the workspace",
      picked: "/home/w/new",
      before: "/home/w/old",
      after: "/home/w/new",
    },
    { name: "a closed picker keeps the earlier workspace", picked: null, before: "/home/w/old", after: "/home/w/old" },
    { name: "a closed picker with no workspace keeps none", picked: null, before: "", after: "" },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      let pick!: (v: unknown) => void;
      answer = (cmd) => (cmd === "plugin:dialog|open" ? new Promise((r) => (pick = r)) : Promise.resolve(null));
      useWorkspaceStore.setState({ workspace_path: row.before });
      const router = show(ROUTES.WORKSPACE);
      fireEvent.click(screen.getByTestId("pick-workspace-button"));
      // At once, before the picker answers, as a new history entry.
      expect(router.state.location.pathname).toBe(ROUTES.NO_CURRENT_FILE);
      expect(router.state.historyAction).toBe("PUSH");
      expect(screen.getByText("No currently selected file")).toBeTruthy();
      pick(row.picked);
      await waitFor(() => expect(useWorkspaceStore.getState().workspace_path).toBe(row.after));
    });
  }
});

describe("settings page", () => {
  it("anonymous: ends after the bombs section", async () => {
    show(ROUTES.SETTINGS, false);
    await screen.findByTestId("no-update-message");
    expect(document.querySelectorAll(".settings-section").length).toBe(3);
    expect(screen.queryByText("Sign Out")).toBeNull();
    expect(screen.queryByText("Reset Password")).toBeNull();
  });

  it("with an account: sign-out and the reset-password link", async () => {
    const router = show(ROUTES.SETTINGS, true);
    await screen.findByTestId("no-update-message");
    expect(screen.getByText("Sign Out").tagName).toBe("BUTTON");
    fireEvent.click(screen.getByText("Reset Password"));
    await waitFor(() => expect(router.state.location.pathname).toBe(ROUTES.AUTH_RESET_PASSWORD));
  });

  it("each mount checks for an update again", async () => {
    show(ROUTES.SETTINGS);
    await screen.findByTestId("no-update-message");
    cleanup();
    show(ROUTES.SETTINGS);
    await screen.findByTestId("no-update-message");
    expect(calls.filter((c) => c.cmd === "plugin:updater|check").length).toBe(2);
  });

  it("writes its state to the console on every render", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    show(ROUTES.SETTINGS, true);
    await screen.findByTestId("no-update-message");
    expect(log).toHaveBeenCalledWith("[SettingsPage] isAuthenticated", true);
  });
});
