import * as fs from "node:fs";
import * as nodePath from "node:path";
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { installFakeWindow } from "@/testing/fake-window";
import { SidebarProvider } from "@/components/ui/sidebar";
import { ONBOARDING_DOCUMENT_EN } from "@/documents/constants";
import { i18n } from "@/i18n";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import { useOnboardingStore, useWorkspaceStore } from "@/workspace/store";
import { AppSidebar, dropTarget } from "./app-sidebar";

let disk: DiskBridge;
let ws: string;
const at = (...parts: string[]) => nodePath.join(ws, ...parts);
const put = (rel: string, text = "[]") => {
  fs.mkdirSync(nodePath.dirname(at(rel)), { recursive: true });
  fs.writeFileSync(at(rel), text);
};

function Location() {
  const location = useLocation();
  return <output data-testid="location">{JSON.stringify({ path: location.pathname, state: location.state })}</output>;
}
const location = () => JSON.parse(screen.getByTestId("location").textContent!);

function show(is_authenticated = false) {
  return render(
    <MemoryRouter>
      <SidebarProvider>
        <AppSidebar is_authenticated={is_authenticated} />
        <Location />
      </SidebarProvider>
    </MemoryRouter>,
  );
}

/** The row (file or folder) whose name field shows `name`. */
function row(name: string): HTMLElement {
  const field = screen.getAllByTestId("file-tree-name-input").find((i) => (i as HTMLInputElement).value === name);
  if (!field) throw new Error(`no row ${name}`);
  return field.closest('[data-testid="file-tree-file"], [data-testid="file-tree-folder"]') as HTMLElement;
}
/** The element of a row that takes the focus. */
const row_element = (name: string) => field(name).closest<HTMLElement>("[data-tree-row]")!;
const field = (name: string) => within(row(name)).getAllByTestId("file-tree-name-input")[0] as HTMLInputElement;
const names = () => screen.queryAllByTestId("file-tree-name-input").map((i) => (i as HTMLInputElement).value);

async function contextAction(user: ReturnType<typeof userEvent.setup>, name: string, label: string) {
  const input = field(name);
  await user.pointer({ keys: "[MouseRight]", target: input.parentElement! });
  await user.click(await screen.findByRole("menuitem", { name: label }));
  // A file rename's field takes the focus and selects its name a moment after the
  // menu closes; typing starts once it has, as it would for a writer.
  if (label === "Rename") await waitFor(() => expect(document.activeElement).toBe(input));
}

beforeEach(async () => {
  installFakeWindow(1024);
  disk = installDiskBridge();
  ws = nodePath.join(disk.base, "ws");
  fs.mkdirSync(ws);
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  useOnboardingStore.setState({ is_onboarding_completed: true });
  await i18n.changeLanguage("en");
});

afterEach(async () => {
  cleanup();
  await new Promise((r) => setTimeout(r, 30)); // listings still under way end
  vi.restoreAllMocks();
  disk.dispose();
});

describe("footer links and workspace", () => {
  it.each([
    [
      false,
      ["sidebar-sign-in-link", "sidebar-settings-link", "sidebar-workspace-link"],
      ["/auth", "/settings", "/workspace"],
    ],
    [true, ["sidebar-settings-link", "sidebar-workspace-link"], ["/settings", "/workspace"]],
  ])("signed in with an account: %s", async (is_authenticated, ids, hrefs) => {
    const user = userEvent.setup();
    show(is_authenticated);
    expect(screen.getByTestId("sidebar-container")).toBeTruthy();
    await user.click(screen.getByTestId("sidebar-footer-menu-button"));
    const links = (await screen.findAllByRole("menuitem")).map((m) => [
      m.getAttribute("data-testid"),
      m.getAttribute("href"),
    ]);
    expect(links).toEqual(ids.map((id, i) => [id, hrefs[i]]));
    const menu = screen.getByRole("menu");
    expect(menu.className).toContain("w-[--radix-popper-anchor-width]");
    expect(menu.style.width).toBe("var(--radix-popper-anchor-width)");
  });

  it("without a workspace there is no new-file button and no tree", async () => {
    useWorkspaceStore.setState({ workspace_path: "" });
    show();
    expect(screen.queryByTestId("sidebar-new-file-button")).toBeNull();
    expect(screen.queryByTestId("file-tree")).toBeNull();
    expect(disk.calls).toEqual([]);
  });

  it.each([
    ["en", "Settings"],
    ["ko", "설정"],
  ])("texts in %s", async (language, settings) => {
    await i18n.changeLanguage(language);
    const user = userEvent.setup();
    show();
    await user.click(screen.getByTestId("sidebar-footer-menu-button"));
    expect((await screen.findByTestId("sidebar-settings-link")).textContent).toBe(settings);
  });
});

describe("the tree", () => {
  it("lists folders first and opens a document on a click", async () => {
    put("b.md", "# b");
    put("A/inner.json");
    put("c.json");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["A", "inner", "b", "c"]));
    await user.click(field("b").parentElement!);
    expect(location()).toEqual({ path: "/editor", state: { file_path: at("b.md") } });
    expect(useWorkspaceStore.getState().selected_file_path).toBe(at("b.md"));
    const button = field("b").closest('[data-sidebar="menu-button"]')!;
    expect(button.className).toContain("bg-gray-100 font-semibold");
    expect(field("c").closest('[data-sidebar="menu-button"]')!.className).not.toContain("font-semibold");
  });

  it("a click on a folder closes and opens it", async () => {
    put("A/inner.json");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["A", "inner"]));
    await user.click(field("A").parentElement!);
    await waitFor(() => expect(names()).toEqual(["A"]));
    await user.click(field("A").parentElement!);
    await waitFor(() => expect(names()).toEqual(["A", "inner"]));
    expect(location().path).toBe("/");
  });

  describe("from the keyboard", () => {
    const focused = () => document.activeElement?.getAttribute("data-tree-row");
    const stops = () => document.querySelectorAll('[data-tree-row][tabindex="0"]').length;
    const tree = () => {
      put("A/inner.json");
      put("b.json");
      put("c.json");
      show();
      return waitFor(() => expect(names()).toEqual(["A", "inner", "b", "c"]));
    };

    it("is one Tab stop: the first row, or the open document's, then the row focused last", async () => {
      const user = userEvent.setup();
      await tree();
      await waitFor(() => expect(stops()).toBe(1));
      for (let i = 0; i < 10 && !focused(); i++) await user.tab();
      expect(focused()).toBe(at("A"));
      await user.keyboard("{End}");
      expect(focused()).toBe(at("c.json"));
      await waitFor(() => expect(stops()).toBe(1));
      await user.tab();
      expect(focused() ?? null).toBeNull();
      await user.tab({ shift: true });
      expect(focused()).toBe(at("c.json"));
    });

    it.each<[string, string, string | null, string[]]>([
      // keys pressed from the folder row A, the row focused after them, the rows shown
      ["Down Down", "{ArrowDown}{ArrowDown}", "b.json", ["A", "inner", "b", "c"]],
      ["Down Up", "{ArrowDown}{ArrowUp}", "A", ["A", "inner", "b", "c"]],
      ["End Home", "{End}{Home}", "A", ["A", "inner", "b", "c"]],
      ["Left closes the folder", "{ArrowLeft}", "A", ["A", "b", "c"]],
      ["Left, then Down skips its rows", "{ArrowLeft}{ArrowDown}", "b.json", ["A", "b", "c"]],
      ["Left Right opens it again", "{ArrowLeft}{ArrowRight}", "A", ["A", "inner", "b", "c"]],
      ["Right goes into the open folder", "{ArrowRight}", "A/inner.json", ["A", "inner", "b", "c"]],
      ["Left goes from a document up to its folder", "{ArrowDown}{ArrowLeft}", "A", ["A", "inner", "b", "c"]],
      ["Enter closes the folder", "{Enter}", "A", ["A", "b", "c"]],
      ["Space closes the folder", " ", "A", ["A", "b", "c"]],
    ])("%s", async (_, keys, row, shown) => {
      const user = userEvent.setup();
      await tree();
      act(() => row_element("A").focus());
      await user.keyboard(keys);
      await waitFor(() => expect(names()).toEqual(shown));
      expect(focused()).toBe(row && at(row));
      expect(location().path).toBe("/");
    });

    it.each([["Enter"], [" "]])("%j opens the document", async (key) => {
      const user = userEvent.setup();
      await tree();
      act(() => row_element("b").focus());
      await user.keyboard(key === " " ? " " : `{${key}}`);
      expect(location()).toEqual({ path: "/editor", state: { file_path: at("b.json") } });
      expect(focused()).toBe(at("b.json"));
    });

    it.each([["{Shift>}{F10}{/Shift}"], ["{ContextMenu}"]])(
      "%s opens the row's menu at its first item",
      async (keys) => {
        const user = userEvent.setup();
        await tree();
        act(() => row_element("b").focus());
        await user.keyboard(keys);
        await waitFor(() => expect(document.activeElement?.getAttribute("data-testid")).toBe("file-tree-file-delete"));
        await user.keyboard("{Escape}");
        await waitFor(() => expect(focused()).toBe(at("b.json")));
      },
    );

    it("F2 renames; the renamed row, then the row after a deleted one, takes the focus", async () => {
      const user = userEvent.setup();
      await tree();
      act(() => row_element("b").focus());
      await user.keyboard("{F2}");
      await waitFor(() => expect(document.activeElement).toBe(field("b")), { timeout: 2000 });
      await user.keyboard("{Control>}a{/Control}bb{Enter}");
      await waitFor(() => expect(fs.existsSync(at("bb.json"))).toBe(true));
      await waitFor(() => expect(focused()).toBe(at("bb.json")));
      await user.keyboard("{Shift>}{F10}{/Shift}");
      await waitFor(() => expect(document.activeElement?.getAttribute("data-testid")).toBe("file-tree-file-delete"));
      await user.keyboard("{Enter}");
      await waitFor(() => expect(fs.existsSync(at("bb.json"))).toBe(false));
      await waitFor(() => expect(focused()).toBe(at("c.json")));
    });
  });

  it("the new-file button creates the tutorial document and opens it", async () => {
    useOnboardingStore.setState({ is_onboarding_completed: false });
    const user = userEvent.setup();
    show();
    await user.click(screen.getByTestId("sidebar-new-file-button"));
    await waitFor(() => expect(location().path).toBe("/editor"));
    expect(location().state).toEqual({ file_path: at("untitled.json") });
    expect(fs.readFileSync(at("untitled.json"), "utf8")).toBe(JSON.stringify(ONBOARDING_DOCUMENT_EN));
    await waitFor(() => expect(names()).toEqual(["untitled"]));
  });

  it("the answer of the latest listing wins over a slower earlier one", async () => {
    put("first.json");
    let slow = true;
    disk.before = async (cmd) => {
      if (cmd !== "plugin:fs|read_dir_entries") return;
      if (slow) {
        slow = false;
        await new Promise((r) => setTimeout(r, 150));
      }
    };
    show();
    // The first listing is held; a second one starts after a new file appears.
    await new Promise((r) => setTimeout(r, 20));
    put("second.json");
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() => expect(names()).toEqual(["first", "second"]));
    await new Promise((r) => setTimeout(r, 250));
    expect(names()).toEqual(["first", "second"]);
  });

  it("a folder whose listing failed is an empty folder; a row without a path is inert", async () => {
    put("locked/a.json");
    put("doc.json");
    vi.spyOn(console, "error").mockImplementation(() => {});
    disk.before = (cmd, args) => {
      if (cmd === "plugin:fs|read_dir_entries" && args.path === at("locked")) throw "EACCES";
    };
    // An entry the listing answers without its path.
    disk.after = (cmd, _args, answer) =>
      cmd === "plugin:fs|read_dir_entries"
        ? (answer as { name: string }[]).map((e) => (e.name === "doc.json" ? { ...e, path: undefined } : e))
        : answer;
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["locked", "doc.json"]));
    await user.click(field("doc.json").parentElement!);
    expect(location().path).toBe("/");
    await user.pointer({ keys: "[MouseRight]", target: field("doc.json").parentElement! });
    expect(screen.queryAllByRole("menuitem")).toEqual([]);
  });
});

describe("renaming", () => {
  it.each([
    ["notes.md", "notes", "plan", "plan.md"],
    ["a.json", "a", "b2", "b2.json"],
    ["A.JSON", "A.JSON", "B.JSON", "B.JSON"],
    ["x.json.md", "x.json", "한글", "한글.md"],
  ])("%s typed as %s → %s", async (file, shown, typed, result) => {
    put(file, "kept");
    const success = vi.spyOn(toast, "success");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual([shown]));
    await contextAction(user, shown, "Rename");
    expect(field(shown).disabled).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(field(shown)), { timeout: 1500 });
    expect(field(shown).selectionStart).toBe(0);
    expect(field(shown).selectionEnd).toBe(shown.length);
    await user.keyboard("{Escape}");
    expect(field(shown).disabled).toBe(false);
    await user.clear(field(shown));
    await user.type(field(""), typed + "{Enter}");
    await waitFor(() => expect(fs.readdirSync(ws)).toEqual([result]));
    expect(fs.readFileSync(at(result), "utf8")).toBe("kept");
    await waitFor(() => expect(success).toHaveBeenCalledWith("File renamed."));
    await waitFor(() => expect(names()).toEqual([result.replace(/\.md$/, "").replace(/\.json$/, "")]));
    expect(field(names()[0]).disabled).toBe(true);
  });

  it("the renamed row is painted before the success toast shows and before the tree is listed again", async () => {
    put("a.json");
    put("b.json");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["a", "b"]));
    await contextAction(user, "a", "Rename");
    await user.clear(field("a"));
    await user.type(field(""), "cc");
    // From the renamed row's drawing on: whether a frame has been painted since.
    let painted = false;
    const renamed = () => !!document.querySelector(`[data-testid="file-tree-file"][data-path="${at("cc.json")}"]`);
    const watch = new MutationObserver(() => renamed() && requestAnimationFrame(() => (painted = true)));
    watch.observe(screen.getByTestId("file-tree"), { childList: true, subtree: true });
    const seen: string[] = [];
    vi.spyOn(toast, "success").mockImplementation(() => (seen.push(`toast, painted: ${painted}`), 0));
    disk.before = (cmd) => {
      if (cmd === "plugin:fs|read_dir_entries") seen.push(`listing, painted: ${painted}`);
    };
    await user.keyboard("{Enter}");
    await waitFor(() => expect(seen).toHaveLength(2));
    watch.disconnect();
    expect(seen.sort()).toEqual(["listing, painted: true", "toast, painted: true"]);
    await waitFor(() => expect(names()).toEqual(["b", "cc"]));
  });

  it("a one-character name is refused at every commit and the field stays open", async () => {
    put("a.json", "A");
    const error = vi.spyOn(toast, "error");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["a"]));
    await contextAction(user, "a", "Rename");
    await user.clear(field("a"));
    await user.type(field(""), "가");
    await user.click(document.body);
    await user.click(document.body);
    expect(error.mock.calls).toEqual([
      ["File name must be at least 2 characters long."],
      ["File name must be at least 2 characters long."],
    ]);
    expect(field("가").disabled).toBe(false);
    expect(fs.readdirSync(ws)).toEqual(["a.json"]);
  });

  it.each([
    ["../x", "This path lies outside the workspace.", ["a.json", "bb.json"]],
    ["bb", "An entry of that name already exists there.", ["a.json", "bb.json"]],
  ])("a rename typed as %j is refused with a toast", async (typed, message, left) => {
    put("a.json", "A");
    put("bb.json", "B");
    const error = vi.spyOn(toast, "error");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["a", "bb"]));
    await contextAction(user, "a", "Rename");
    await user.clear(field("a"));
    await user.type(field(""), typed + "{Enter}");
    await waitFor(() => expect(error).toHaveBeenCalledWith(message));
    expect(fs.readdirSync(ws).sort()).toEqual(left);
    expect(fs.readdirSync(disk.base).sort()).toEqual(["ws"]);
    expect(fs.readFileSync(at("bb.json"), "utf8")).toBe("B");
    expect(fs.readFileSync(at("a.json"), "utf8")).toBe("A");
    expect(field(typed).disabled).toBe(false);
  });

  it("a folder rename keeps its contents and moves no focus", async () => {
    put("old/x.json", "X");
    const success = vi.spyOn(toast, "success");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["old", "x"]));
    await contextAction(user, "old", "Rename folder");
    await new Promise((r) => setTimeout(r, 600));
    expect(document.activeElement).not.toBe(field("old"));
    await user.click(field("old"));
    expect(names()).toEqual(["old", "x"]); // the click into the field leaves the folder open
    await user.clear(field("old"));
    await user.type(field(""), "new{Enter}");
    await waitFor(() => expect(fs.readdirSync(ws)).toEqual(["new"]));
    expect(fs.readFileSync(at("new/x.json"), "utf8")).toBe("X");
    await waitFor(() => expect(success).toHaveBeenCalledWith("Directory renamed."));
  });
});

describe("context actions", () => {
  it("delete removes a file, and a folder with everything in it, without a question", async () => {
    put("a.json");
    put("d/e/f.json");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["d", "e", "f", "a"]));
    await contextAction(user, "a", "Delete");
    await waitFor(() => expect(names()).toEqual(["d", "e", "f"]));
    await contextAction(user, "d", "Delete folder");
    await waitFor(() => expect(names()).toEqual([]));
    expect(fs.readdirSync(ws)).toEqual([]);
  });

  it("put to folder moves the document into untitled beside it", async () => {
    put("a.json", "A");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["a"]));
    await contextAction(user, "a", "Put to folder");
    await waitFor(() => expect(names()).toEqual(["untitled", "a"]));
    expect(fs.readFileSync(at("untitled/a.json"), "utf8")).toBe("A");
  });

  it("Korean texts of the file menu", async () => {
    await i18n.changeLanguage("ko");
    put("a.json");
    const user = userEvent.setup();
    show();
    await waitFor(() => expect(names()).toEqual(["a"]));
    await user.pointer({ keys: "[MouseRight]", target: field("a").parentElement! });
    const items = (await screen.findAllByRole("menuitem")).map((m) => m.textContent);
    expect(items).toEqual(["삭제", "이름 변경", "폴더에 넣기"]);
  });
});

describe("drop targets", () => {
  it.each([
    ["beside all zones", "/ws/a.json", null, null],
    ["onto its own id", "/ws/a.json", "/ws/a.json", null],
    ["onto a folder", "/ws/a.json", "/ws/d", "/ws/d/a.json"],
    ["onto its own folder", "/ws/d/a.json", "/ws/d", "/ws/d/a.json"],
    ["onto the workspace", "/ws/d/a.json", "/ws", "/ws/a.json"],
  ])("%s", async (_name, dragged, zone, target) => {
    expect(await dropTarget(dragged, zone)).toBe(target);
  });
});
