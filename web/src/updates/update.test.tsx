// The update status against a scripted native updater: its four states, the
// toasts, and the time limits that keep a silent updater from showing a state
// for ever.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, renderHook, screen, fireEvent } from "@testing-library/react";
import { toast } from "sonner";
import { i18n } from "@/i18n";
import { UpdateButton } from "./update-button";
import { useCheckUpdate } from "./use-check-update";
import { CHECK_TIMEOUT_MS, INSTALL_TIMEOUT_MS } from "./check";

afterEach(cleanup);

type Answer = { value?: unknown; error?: string; never?: boolean };
let answers: Record<string, Answer>;
let calls: { cmd: string; args: Record<string, unknown> }[];
let toastError: ReturnType<typeof vi.spyOn>;

const UPDATE = { rid: 7, currentVersion: "0.7.1", version: "0.8.0", date: null, body: "notes", rawJson: {} };

beforeEach(async () => {
  await i18n.changeLanguage("en");
  calls = [];
  answers = { "plugin:app|version": { value: "0.7.1" }, "plugin:updater|check": { value: null } };
  window.__ZORVI_IPC__ = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const a = answers[cmd] ?? { value: null };
      if (a.never) return new Promise(() => undefined);
      return a.error !== undefined ? Promise.reject(a.error) : Promise.resolve(a.value);
    },
    listen: async () => async () => undefined,
    unlisten: async () => null,
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  toastError = vi.spyOn(toast, "error").mockImplementation(() => 0);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () => act(async () => undefined);
const commands = () => calls.map((c) => c.cmd).filter((c) => c !== "plugin:log|log");
const logged = () => calls.filter((c) => c.cmd === "plugin:log|log").map((c) => c.args.message);

describe("UpdateButton", () => {
  const rows: {
    name: string;
    version?: Answer;
    check: Answer;
    texts: string[];
    testId: string;
    toast?: string;
    log?: string;
  }[] = [
    {
      name: "no update: current version and no-update text",
      check: { value: null },
      texts: ["Current version: 0.7.1", "No update available"],
      testId: "no-update-message",
      log: "No update available.",
    },
    {
      name: "an update: the outline button",
      check: { value: UPDATE },
      texts: ["Update available"],
      testId: "update-button",
      log: "Update available! 0.8.0 notes",
    },
    {
      name: "a failed check: the failed-check toast, then no update",
      check: { error: "Could not fetch a valid release JSON from the remote" },
      texts: ["Current version: 0.7.1", "No update available"],
      testId: "no-update-message",
      toast: "Failed to check for updates.",
      log: "Failed to check for updates: Could not fetch a valid release JSON from the remote",
    },
    {
      name: "a failed version query: something went wrong, and no check",
      version: { error: "no version" },
      check: { value: UPDATE },
      texts: ["Current version: ", "No update available"],
      testId: "no-update-message",
      toast: "Something went wrong with the update. Please try again.",
    },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      if (row.version) answers["plugin:app|version"] = row.version;
      answers["plugin:updater|check"] = row.check;
      render(<UpdateButton />);
      expect(screen.getByTestId("checking-message").textContent).toBe("Checking for updates...");
      await flush();
      expect(screen.queryByTestId("checking-message")).toBeNull();
      const el = screen.getByTestId(row.testId);
      expect(row.texts).toContain(el.textContent);
      for (const text of row.texts) expect(document.body.textContent).toContain(text);
      if (row.toast) expect(toastError).toHaveBeenCalledWith(row.toast);
      else expect(toastError).not.toHaveBeenCalled();
      if (row.log) expect(logged()).toContain(row.log);
      if (row.version) expect(commands()).not.toContain("plugin:updater|check");
      if (row.testId === "update-button") {
        // The outline variant, no wider than its text.
        expect(el.tagName).toBe("BUTTON");
        const classes = el.className.split(" ");
        for (const c of ["max-w-fit", "border", "bg-background", "shadow-xs", "hover:bg-accent"])
          expect(classes).toContain(c);
        expect(classes).not.toContain("bg-primary");
      }
      // One check per mount, with an empty argument object.
      expect(calls.filter((c) => c.cmd === "plugin:updater|check").map((c) => c.args)).toEqual(row.version ? [] : [{}]);
    });
  }

  it("installs, then restarts; a failed install toasts and shows the button again", async () => {
    answers["plugin:updater|check"] = { value: UPDATE };
    answers["plugin:updater|download_and_install"] = {
      error: "signature verification failed: the file does not match its signature",
    };
    render(<UpdateButton />);
    await flush();
    fireEvent.click(screen.getByTestId("update-button"));
    expect(screen.getByTestId("installing-message").textContent).toBe("Installing...");
    await flush();
    expect(toastError).toHaveBeenCalledWith("Failed to install the update.");
    expect(logged()).toContain(
      "Update installation failed: signature verification failed: the file does not match its signature",
    );
    expect(commands()).not.toContain("plugin:process|restart");
    expect(screen.getByTestId("update-button")).toBeTruthy();

    answers["plugin:updater|download_and_install"] = { value: null };
    fireEvent.click(screen.getByTestId("update-button"));
    await flush();
    const install = calls.find((c) => c.cmd === "plugin:updater|download_and_install")!;
    expect(install.args).toEqual({ rid: 7, onEvent: "update-download-progress" });
    expect(commands().slice(-1)).toEqual(["plugin:process|restart"]);
  });

  it("a second start while installing, or a start with no update, installs nothing and warns", async () => {
    const warning = "[useCheckUpdate] No update info available or already installing.";
    const warnings = () =>
      calls.filter((c) => c.cmd === "plugin:log|log" && c.args.level === 4 && c.args.message === warning).length;
    answers["plugin:updater|check"] = { value: null };
    const none = renderHook(() => useCheckUpdate());
    await flush();
    await act(() => none.result.current.startUpdate());
    expect(commands()).not.toContain("plugin:updater|download_and_install");
    expect(warnings()).toBe(1);
    none.unmount();

    answers["plugin:updater|check"] = { value: UPDATE };
    answers["plugin:updater|download_and_install"] = { never: true };
    const { result } = renderHook(() => useCheckUpdate());
    await flush();
    await act(async () => {
      void result.current.startUpdate();
      void result.current.startUpdate();
    });
    expect(calls.filter((c) => c.cmd === "plugin:updater|download_and_install")).toHaveLength(1);
    expect(result.current.is_installing).toBe(true);
    expect(warnings()).toBe(2);
  });

  it("a restart held over an unsaved document adds no toast of its own; the button stays", async () => {
    answers["plugin:updater|check"] = { value: UPDATE };
    answers["plugin:updater|download_and_install"] = { value: null };
    answers["plugin:process|restart"] = { error: "restart held: a document could not be saved" };
    render(<UpdateButton />);
    await flush();
    fireEvent.click(screen.getByTestId("update-button"));
    await flush();
    expect(commands().slice(-1)).toEqual(["plugin:process|restart"]);
    expect(toastError).not.toHaveBeenCalled();
    expect(logged().filter((m) => String(m).startsWith("Update installation failed"))).toEqual([]);
    expect(screen.getByTestId("update-button")).toBeTruthy();
  });

  it("a check that never answers ends in the failed-check toast", async () => {
    vi.useFakeTimers();
    answers["plugin:updater|check"] = { never: true };
    render(<UpdateButton />);
    await flush();
    expect(screen.getByTestId("checking-message")).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(CHECK_TIMEOUT_MS);
    });
    expect(screen.getByTestId("no-update-message")).toBeTruthy();
    expect(toastError).toHaveBeenCalledWith("Failed to check for updates.");
  });

  it("an installation that never answers ends in the failed-install toast", async () => {
    vi.useFakeTimers();
    answers["plugin:updater|check"] = { value: UPDATE };
    answers["plugin:updater|download_and_install"] = { never: true };
    render(<UpdateButton />);
    await flush();
    fireEvent.click(screen.getByTestId("update-button"));
    await act(async () => {
      vi.advanceTimersByTime(INSTALL_TIMEOUT_MS - 1);
    });
    expect(screen.getByTestId("installing-message")).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(toastError).toHaveBeenCalledWith("Failed to install the update.");
    expect(screen.getByTestId("update-button")).toBeTruthy();
  });

  it("shows its texts in Korean", async () => {
    await i18n.changeLanguage("ko");
    render(<UpdateButton />);
    await flush();
    expect(screen.getByTestId("no-update-message").textContent).toBe(i18n.t("components.update_button.statusNoUpdate"));
    expect(screen.getByTestId("no-update-message").textContent).not.toBe("No update available");
  });
});
