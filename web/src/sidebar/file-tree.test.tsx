// The tree follows the change, not the folder: a listing keeps the entries
// that did not change, and only their rows' changes are drawn.
import * as fs from "node:fs";
import * as nodePath from "node:path";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeObservers } from "@/testing/fake-observers";
import { installFakeWindow } from "@/testing/fake-window";
import { SidebarProvider } from "@/components/ui/sidebar";
import { useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import { createUntitledDocument, renamePath } from "@/workspace/files-service";
import { useOnboardingStore, useWorkspaceStore } from "@/workspace/store";
import type { FileTreeEntry } from "@/workspace/types";
import { AppSidebar } from "./app-sidebar";
import { keepUnchanged, withDocumentMoved, withEntryRemoved } from "./keep-entries";
import { besideOf } from "./use-rename";
import { FIRST_ROWS, PAGE_ROWS, ROW_PITCH, ROWS_MARGIN } from "./use-rows-shown";

// Every drawing of a row (file or folder) runs its rename hook once: recorded by the row's path.
const drawn: string[] = [];
vi.mock("./use-rename", async (original) => {
  const actual = await original<typeof import("./use-rename")>();
  return {
    ...actual,
    useRename: (options: Parameters<typeof actual.useRename>[0]) => {
      drawn.push(options.path ?? "");
      return actual.useRename(options);
    },
  };
});

const file = (folder: string, name: string, stem = name.replace(/\.json$/, "")): FileTreeEntry => ({
  name,
  isDirectory: false,
  isFile: true,
  isSymlink: false,
  path: `${folder}/${name}`,
  name_without_extension: stem,
});
const dir = (folder: string, name: string, children: FileTreeEntry[]): FileTreeEntry => ({
  name,
  isDirectory: true,
  isFile: false,
  isSymlink: false,
  path: `${folder}/${name}`,
  children,
});
/** A fresh copy, as a new listing answers it: equal values, new objects. */
const relisted = (entries: FileTreeEntry[]): FileTreeEntry[] => structuredClone(entries);

/** The sidebar of a set-up writer, with the workspace `ws`. */
function showSidebar(ws: string) {
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  useOnboardingStore.setState({ is_onboarding_completed: true });
  render(
    <MemoryRouter>
      <SidebarProvider>
        <AppSidebar is_authenticated={false} />
      </SidebarProvider>
    </MemoryRouter>,
  );
}

describe("a new listing over the shown one", () => {
  const shown = [
    dir("/ws", "notes", [file("/ws/notes", "one.json"), file("/ws/notes", "two.json")]),
    dir("/ws", "empty", []),
    file("/ws", "a.json"),
    file("/ws", "b.json"),
  ];

  it("keeps the whole list when nothing changed", () => {
    expect(keepUnchanged(shown, relisted(shown))).toBe(shown);
  });

  it.each<[string, (fresh: FileTreeEntry[]) => FileTreeEntry[], boolean[]]>([
    // What changed, and which of the four top entries keep their objects.
    ["a file renamed", (f) => [f[0], f[1], f[2], file("/ws", "c.json")], [true, true, true, false]],
    ["a file added", (f) => [f[0], f[1], f[2], f[3], file("/ws", "z.json")], [true, true, true, true, false]],
    ["a file removed", (f) => [f[0], f[1], f[3]], [true, true, true]],
    ["a file turned into a folder", (f) => [f[0], f[1], f[2], dir("/ws", "b.json", [])], [true, true, true, false]],
    [
      "a link where the file was",
      (f) => [f[0], f[1], f[2], { ...f[3], isFile: false, isSymlink: true }],
      [true, true, true, false],
    ],
    [
      "a file inside a folder renamed",
      (f) => [{ ...f[0], children: [f[0].children![0], file("/ws/notes", "three.json")] }, f[1], f[2], f[3]],
      [false, true, true, true],
    ],
    [
      "a folder's listing failed",
      (f) => [{ ...f[0], path: undefined, children: undefined }, f[1], f[2], f[3]],
      [false, true, true, true],
    ],
  ])("%s", (_what, change, kept) => {
    const fresh = change(relisted(shown));
    const result = keepUnchanged(shown, fresh);
    expect(result).not.toBe(shown);
    // The values are always the new listing's.
    expect(result).toEqual(fresh);
    const old = new Map(shown.map((e) => [e.name, e]));
    expect(result.map((e) => e === old.get(e.name))).toEqual(kept);
  });

  it("a changed folder keeps its unchanged children", () => {
    const fresh = relisted(shown);
    fresh[0].children!.push(file("/ws/notes", "zz.json"));
    const result = keepUnchanged(shown, fresh);
    expect(result[0]).not.toBe(shown[0]);
    expect(result[0].children![0]).toBe(shown[0].children![0]);
    expect(result[0].children![1]).toBe(shown[0].children![1]);
    expect(result[0].children![2]).toBe(fresh[0].children![2]);
    expect(result[1]).toBe(shown[1]);
  });
});

describe("a move or removal laid over the entries shown", () => {
  const shown = [
    dir("/ws", "notes", [file("/ws/notes", "one.json"), file("/ws/notes", "two.json")]),
    dir("/ws", "empty", []),
    file("/ws", "a.json"),
    file("/ws", "c.json"),
  ];
  const names = (entries: FileTreeEntry[]): unknown[] =>
    entries.map((e) => (e.children ? [e.name, names(e.children)] : e.name));

  it.each<[string, string, string, unknown[]]>([
    // What moved, from where to where, and the names then shown.
    [
      "a document renamed in its folder",
      "/ws/c.json",
      "/ws/b.json",
      [["notes", ["one.json", "two.json"]], ["empty", []], "a.json", "b.json"],
    ],
    [
      "a document renamed to the folder's end",
      "/ws/a.json",
      "/ws/z.md",
      [["notes", ["one.json", "two.json"]], ["empty", []], "c.json", "z.md"],
    ],
    [
      "a document renamed inside a folder",
      "/ws/notes/two.json",
      "/ws/notes/a.json",
      [["notes", ["a.json", "one.json"]], ["empty", []], "a.json", "c.json"],
    ],
    [
      "a document moved into a folder",
      "/ws/a.json",
      "/ws/notes/a.json",
      [["notes", ["a.json", "one.json", "two.json"]], ["empty", []], "c.json"],
    ],
    [
      "a document moved into an empty folder",
      "/ws/c.json",
      "/ws/empty/c.json",
      [["notes", ["one.json", "two.json"]], ["empty", ["c.json"]], "a.json"],
    ],
    [
      "a document moved out of a folder",
      "/ws/notes/one.json",
      "/ws/b.json",
      [["notes", ["two.json"]], ["empty", []], "a.json", "b.json", "c.json"],
    ],
    [
      "a document renamed to a name the listing leaves out",
      "/ws/a.json",
      "/ws/a.txt",
      [["notes", ["one.json", "two.json"]], ["empty", []], "c.json"],
    ],
  ])("%s", (_what, from, to, after) => {
    const result = withDocumentMoved(shown, from, to)!;
    expect(names(result)).toEqual(after);
    const moved = result.flatMap((e) => [e, ...(e.children ?? [])]).find((e) => e.path === to);
    if (moved) expect(moved).toMatchObject({ name: to.split("/").pop(), path: to });
    // What the move did not touch keeps its objects, and the listing that follows changes nothing.
    expect(result.filter((e) => shown.includes(e)).length).toBeGreaterThanOrEqual(2);
    expect(keepUnchanged(result, relisted(result))).toBe(result);
  });

  it.each<[string, string, string]>([
    ["a folder", "/ws/notes", "/ws/papers"],
    ["an entry not shown", "/ws/x.json", "/ws/y.json"],
    ["into a folder not shown", "/ws/a.json", "/ws/elsewhere/a.json"],
  ])("leaves %s to the listing", (_what, from, to) => {
    expect(withDocumentMoved(shown, from, to)).toBeNull();
  });

  it("takes a removed entry out, a folder with everything below it", () => {
    expect(names(withEntryRemoved(shown, "/ws/notes/one.json")!)).toEqual([
      ["notes", ["two.json"]],
      ["empty", []],
      "a.json",
      "c.json",
    ]);
    expect(names(withEntryRemoved(shown, "/ws/notes")!)).toEqual([["empty", []], "a.json", "c.json"]);
    expect(withEntryRemoved(shown, "/ws/none.json")).toBeNull();
  });
});

describe("a renamed document's path", () => {
  it.each<[string, string, string | null]>([
    // The path, the typed name with its suffix, and the new path (null: the platform's join decides).
    ["/ws/a.json", "b.json", "/ws/b.json"],
    ["/ws/notes/a.md", "plan.md", "/ws/notes/plan.md"],
    ["C:\\ws\\a.json", "b.json", "C:\\ws\\b.json"],
    ["/ws/a.json", "한글.json", "/ws/한글.json"],
    ["/ws/a.json", "notes/b.json", null],
    ["/ws/a.json", "notes\\b.json", null],
    ["/ws/a.json", "..", null],
    ["a.json", "b.json", null],
  ])("%s renamed to %s", (path, name, expected) => {
    expect(besideOf(path, name)).toBe(expected);
  });
});

describe("rows in the sidebar", () => {
  let disk: DiskBridge;
  let ws: string;
  const at = (...parts: string[]) => nodePath.join(ws, ...parts);
  const paths = () => screen.queryAllByTestId("file-tree-file").map((row) => row.dataset.path);

  beforeEach(async () => {
    installFakeWindow(1024);
    disk = installDiskBridge();
    ws = nodePath.join(disk.base, "ws");
    fs.mkdirSync(nodePath.join(ws, "notes"), { recursive: true });
    for (let i = 0; i < 30; i++) fs.writeFileSync(at(`doc-${String(i).padStart(2, "0")}.json`), "[]");
    fs.writeFileSync(at("notes", "inner.json"), "[]");
    await i18n.changeLanguage("en");
    showSidebar(ws);
    await waitFor(() => expect(paths()).toHaveLength(31));
    drawn.length = 0;
  });

  afterEach(async () => {
    cleanup();
    await new Promise((r) => setTimeout(r, 30));
    // The documents a press on their rows read.
    for (const editor of useEditorsStore.getState().editors.values()) editor.unsubscribeSubscriptions();
    useEditorsStore.setState({ editors: new Map() });
    vi.restoreAllMocks();
    disk.dispose();
  });

  it("a rename draws the renamed row alone; the others keep their drawing", async () => {
    await act(() => renamePath(at("doc-07.json"), at("renamed.json")));
    await waitFor(() => expect(paths()).toContain(at("renamed.json")));
    expect(paths()).not.toContain(at("doc-07.json"));
    expect(drawn).toEqual([at("renamed.json")]);
    // The row shows the new name and opens the renamed document.
    const row = screen.getAllByTestId("file-tree-file").find((r) => r.dataset.path === at("renamed.json"))!;
    expect((row.querySelector('[data-testid="file-tree-name-input"]') as HTMLInputElement).value).toBe("renamed");
  });

  it("a new file draws its row alone", async () => {
    await act(() => createUntitledDocument());
    await waitFor(() => expect(paths()).toContain(at("untitled.json")));
    expect(drawn).toEqual([at("untitled.json")]);
  });

  it("a change inside a folder draws the folder and the new row, not the folder's siblings", async () => {
    await act(() => renamePath(at("notes", "inner.json"), at("notes", "moved.json")));
    await waitFor(() => expect(paths()).toContain(at("notes", "moved.json")));
    expect(drawn.sort()).toEqual([at("notes"), at("notes", "moved.json")]);
  });

  it("a listing that finds nothing changed draws nothing", async () => {
    const listed = disk.calls.length;
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() => expect(disk.calls.length).toBeGreaterThan(listed));
    await new Promise((r) => setTimeout(r, 50));
    expect(drawn).toEqual([]);
  });

  it("opening a document draws the rows whose highlight changed, nothing else", async () => {
    const user = userEvent.setup();
    const open = async (name: string) => {
      const row = screen.getAllByTestId("file-tree-file").find((r) => r.dataset.path === at(name))!;
      await user.click(row.querySelector('[data-testid="file-tree-name-input"]')!.parentElement!);
      await waitFor(() => expect(useWorkspaceStore.getState().selected_file_path).toBe(at(name)));
    };
    await open("doc-03.json");
    expect(drawn).toEqual([at("doc-03.json")]);
    drawn.length = 0;
    await open("doc-12.json");
    expect(drawn.sort()).toEqual([at("doc-03.json"), at("doc-12.json")]);
  });

  it("a press on a document's row reads the document before its click opens it; a right press reads nothing", async () => {
    const user = userEvent.setup();
    const fieldOf = (name: string) =>
      screen
        .getAllByTestId("file-tree-file")
        .find((r) => r.dataset.path === at(name))!
        .querySelector('[data-testid="file-tree-name-input"]')!.parentElement!;
    const kept = () => [...useEditorsStore.getState().editors.keys()];
    await user.pointer({ keys: "[MouseRight]", target: fieldOf("doc-04.json") });
    await user.keyboard("{Escape}");
    await user.pointer({ keys: "[MouseLeft>]", target: fieldOf("doc-03.json") });
    await waitFor(() => expect(kept()).toEqual([at("doc-03.json")]));
    // Only pressed: nothing is opened yet.
    expect(useWorkspaceStore.getState().selected_file_path).toBe("");
    await user.pointer({ keys: "[/MouseLeft]", target: fieldOf("doc-03.json") });
    await waitFor(() => expect(useWorkspaceStore.getState().selected_file_path).toBe(at("doc-03.json")));
    expect(kept()).toEqual([at("doc-03.json")]);
  });

  it("the tree's one context menu shows the actions of the row under the pointer", async () => {
    const user = userEvent.setup();
    const rightClick = async (target: Element) => {
      await user.pointer({ keys: "[MouseRight]", target });
      const items = screen.queryAllByRole("menuitem").map((item) => item.dataset.testid);
      await user.keyboard("{Escape}");
      await waitFor(() => expect(screen.queryAllByRole("menuitem")).toEqual([]));
      return items;
    };
    const fieldOf = (path: string) =>
      [...document.querySelectorAll<HTMLElement>('[data-testid="file-tree-file"], [data-testid="file-tree-folder"]')]
        .find((row) => row.dataset.path === path || row.querySelector("input")?.value === nodePath.basename(path))!
        .querySelector('[data-testid="file-tree-name-input"]')!.parentElement!;
    const file_menu = ["file-tree-file-delete", "file-tree-file-rename", "file-tree-file-put-to-folder"];
    expect(await rightClick(fieldOf(at("notes", "inner.json")))).toEqual(file_menu);
    expect(await rightClick(fieldOf(at("notes")))).toEqual(["file-tree-folder-delete", "file-tree-folder-rename"]);
    expect(await rightClick(fieldOf(at("doc-05.json")))).toEqual(file_menu);
    // On the list between rows: no menu.
    expect(await rightClick(screen.getByTestId("file-tree").querySelector("ul")!)).toEqual([]);
    // The item acts on the row that was right-clicked.
    await user.pointer({ keys: "[MouseRight]", target: fieldOf(at("doc-05.json")) });
    await user.click(await screen.findByTestId("file-tree-file-delete"));
    await waitFor(() => expect(paths()).not.toContain(at("doc-05.json")));
    expect(fs.existsSync(at("doc-05.json"))).toBe(false);
    expect(fs.existsSync(at("doc-06.json"))).toBe(true);
  });

  it("one listing call per folder, no join per entry", async () => {
    const before = disk.calls.length;
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() =>
      expect(disk.calls.filter((c) => c.cmd === "plugin:fs|read_dir_entries").length).toBeGreaterThan(0),
    );
    await new Promise((r) => setTimeout(r, 50));
    const listing = disk.calls.slice(before);
    expect(listing.map((c) => [c.cmd, c.args.path])).toEqual([
      ["plugin:fs|read_dir_entries", ws],
      ["plugin:fs|read_dir_entries", at("notes")],
    ]);
  });
});

describe("a long folder", () => {
  let disk: DiskBridge;
  let observers: ReturnType<typeof installFakeObservers>;
  let ws: string;
  beforeEach(() => {
    installFakeWindow(1024);
    observers = installFakeObservers();
    disk = installDiskBridge();
    ws = nodePath.join(disk.base, "ws");
  });
  afterEach(async () => {
    cleanup();
    await new Promise((r) => setTimeout(r, 30));
    observers.restore();
    disk.dispose();
  });

  it("shows its first rows at once and the rest as the sidebar's view comes near them, in order", async () => {
    fs.mkdirSync(nodePath.join(ws, "long"), { recursive: true });
    const names = Array.from({ length: 700 }, (_, i) => `doc-${String(i).padStart(3, "0")}.json`);
    for (const name of names) {
      fs.writeFileSync(nodePath.join(ws, name), "[]");
      fs.writeFileSync(nodePath.join(ws, "long", name), "[]");
    }
    showSidebar(ws);
    const top = () => screen.queryAllByTestId("file-tree-file").filter((row) => !row.dataset.path!.includes("/long/"));
    const inner = () => screen.queryAllByTestId("file-tree-file").filter((row) => row.dataset.path!.includes("/long/"));
    const rests = () => [...document.querySelectorAll<HTMLElement>("[data-rows-rest]")];
    // The first rows show at once, in the folder and beside it; the others stand in as one empty row (the
    // folder's first).
    // (the folder is one of the workspace's first rows).
    await waitFor(() => expect(top()).toHaveLength(FIRST_ROWS - 1));
    expect(inner()).toHaveLength(FIRST_ROWS);
    expect(rests().map((rest) => rest.style.height)).toEqual(
      [names.length, names.length + 1].map((rows) => `${(rows - FIRST_ROWS) * ROW_PITCH}px`),
    );
    // Nothing more without the sidebar's view near them.
    await new Promise((r) => setTimeout(r, 50));
    expect(top()).toHaveLength(FIRST_ROWS - 1);
    // Each time the rest of the workspace's level comes near, more of its rows show; the folder's stay.
    const counts = [top().length];
    while (counts.length < 50 && counts[counts.length - 1]! < names.length) {
      const rest = rests().find((r) => !r.closest('[data-testid="file-tree-folder"]'))!;
      act(() => observers.intersect(ROWS_MARGIN, rest, true));
      await waitFor(() => expect(top().length).toBeGreaterThan(counts[counts.length - 1]!));
      counts.push(top().length);
    }
    expect(counts[counts.length - 1]).toBe(names.length);
    expect(inner()).toHaveLength(FIRST_ROWS);
    expect(top().map((row) => nodePath.basename(row.dataset.path!))).toEqual(names);
    expect(rests()).toHaveLength(1);
    // A later listing of the same folder draws as many rows at once.
    fs.writeFileSync(nodePath.join(ws, "zz.json"), "[]");
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() => expect(top()).toHaveLength(names.length + 1));
  });

  it("draws a document added after a drawn end with it, and only the first rows of a level that grew by more", async () => {
    fs.mkdirSync(ws, { recursive: true });
    const add = (from: number, to: number) => {
      for (let i = from; i < to; i++)
        fs.writeFileSync(nodePath.join(ws, `doc-${String(i).padStart(3, "0")}.json`), "[]");
    };
    add(0, FIRST_ROWS);
    showSidebar(ws);
    const shown = () => screen.queryAllByTestId("file-tree-file").length;
    await waitFor(() => expect(shown()).toBe(FIRST_ROWS));
    // One more at the level's drawn end: drawn with it.
    add(FIRST_ROWS, FIRST_ROWS + 1);
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() => expect(shown()).toBe(FIRST_ROWS + 1));
    // Hundreds more at once: the rows in reach only.
    add(FIRST_ROWS + 1, 700);
    act(() => useWorkspaceStore.getState().increaseVersion());
    await waitFor(() => expect(document.querySelectorAll("[data-rows-rest]")).toHaveLength(1));
    expect(shown()).toBe(FIRST_ROWS + PAGE_ROWS);
  });

  it("draws the rows where the view is moved to, not those above them, and the arrows draw the rows they reach", async () => {
    fs.mkdirSync(ws, { recursive: true });
    const names = Array.from({ length: 700 }, (_, i) => `doc-${String(i).padStart(3, "0")}.json`);
    for (const name of names) fs.writeFileSync(nodePath.join(ws, name), "[]");
    showSidebar(ws);
    const shown = () => screen.queryAllByTestId("file-tree-file").map((row) => nodePath.basename(row.dataset.path!));
    const rests = () => [...document.querySelectorAll<HTMLElement>("[data-rows-rest]")];
    const row = (name: string) => document.querySelector<HTMLElement>(`[data-tree-row="${nodePath.join(ws, name)}"]`)!;
    await waitFor(() => expect(shown()).toHaveLength(FIRST_ROWS));
    // The view moved to the folder's end: the view's reach (with its margin, 1,200 px high) holds the rest's last
    // 1,200 px, the rows of its last two pages; only those are drawn.
    const height = (names.length - FIRST_ROWS) * ROW_PITCH;
    expect(rests().map((rest) => rest.style.height)).toEqual([`${height}px`]);
    act(() =>
      observers.intersect(ROWS_MARGIN, rests()[0]!, true, {
        root: { top: 0, bottom: 1200 },
        target: { top: 1200 - height, height },
      }),
    );
    const tail = names.length - 2 * PAGE_ROWS;
    await waitFor(() => expect(shown()).toEqual([...names.slice(0, FIRST_ROWS), ...names.slice(tail)]));
    expect(rests().map((rest) => rest.style.height)).toEqual([`${(tail - FIRST_ROWS) * ROW_PITCH}px`]);
    // Down from the last of the first rows goes to the next document, drawn on the way; Up from the first row of
    // the end goes to the one before it.
    const user = userEvent.setup();
    act(() => row(names[FIRST_ROWS - 1]!).focus());
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(row(names[FIRST_ROWS]!));
    act(() => row(names[tail]!).focus());
    await user.keyboard("{ArrowUp}");
    expect(document.activeElement).toBe(row(names[tail - 1]!));
    expect(shown()).toEqual([...names.slice(0, FIRST_ROWS + PAGE_ROWS), ...names.slice(tail - PAGE_ROWS)]);
    // Down and Up within drawn rows draw nothing more.
    await user.keyboard("{ArrowDown}{ArrowUp}");
    expect(shown()).toHaveLength(FIRST_ROWS + 4 * PAGE_ROWS);
  });
});
