// Saving open documents on real files: failed saves are shown once and
// nothing typed is lost, and a change another program made to the file is
// never written over unseen.
import * as fs from "node:fs";
import * as nodePath from "node:path";
import { Editor, Transforms } from "slate";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentEditor } from "@/documents/types";
import { i18n } from "@/i18n";
import { leafTexts, p, settle } from "@/testing/documents";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import { keptCopyName } from "@/workspace/disk-state";
import { useWorkspaceStore } from "@/workspace/store";
import { flushPendingSave, hasPendingSave } from "./plugins/autosave";
import {
  discardEditors,
  getOrCreateEditor,
  recheckAllDocuments,
  saveEverythingBeforeExit,
  useEditorsStore,
} from "./registry";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn(), info: vi.fn(), dismiss: vi.fn() } }));

let disk: DiskBridge;
let ws: string;
const at = (name: string) => nodePath.join(ws, name);
const onDisk = (name: string) => fs.readFileSync(at(name), "utf8");
const logged = () =>
  disk.calls.filter((c) => c.cmd === "plugin:log|log").map((c) => (c.args as { message: string }).message);

beforeEach(async () => {
  disk = installDiskBridge();
  ws = nodePath.join(disk.base, "ws");
  fs.mkdirSync(ws);
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  // The log command answers; everything else acts on the files.
  const invoke = vi.mocked(window.__ZORVI_IPC__!.invoke);
  const real = invoke.getMockImplementation()!;
  invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === "plugin:log|log") {
      disk.calls.push({ cmd, args });
      return null;
    }
    return real(cmd, args);
  });
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.info).mockClear();
  vi.mocked(toast.dismiss).mockClear();
  await i18n.changeLanguage("en");
});

afterEach(() => {
  for (const path of [...useEditorsStore.getState().editors.keys()]) discardEditors(path);
  disk.dispose();
});

async function open(name: string, text: string): Promise<DocumentEditor> {
  fs.writeFileSync(at(name), text);
  return getOrCreateEditor(at(name));
}

/** Types at the end of the document and lets the change notification run. */
async function type(editor: DocumentEditor, text: string): Promise<void> {
  Transforms.insertText(editor, text, { at: Editor.end(editor, []) });
  await settle();
}

/** Another program writes the file, a moment later than our own last write. */
function writeElsewhere(name: string, text: string): void {
  fs.writeFileSync(at(name), text);
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(at(name), later, later);
}

const keptFiles = () => fs.readdirSync(ws).filter((n) => n.includes("(changed elsewhere "));

describe("a failed save", () => {
  it("stays on screen while the saves fail, keeps every change, and gives way to the first save that works", async () => {
    const editor = await open("notes.json", JSON.stringify([p("start")]));
    let failing = true;
    disk.before = (cmd) => {
      if (failing && cmd === "plugin:fs|write_text_file")
        throw `failed to write file \`${at(".notes.json.0123456789abcdef.tmp")}\`: No space left on device (os error 28)`;
    };
    for (const piece of [" one", " two", " three"]) {
      await type(editor, piece);
      expect(hasPendingSave(editor)).toBe(true);
      await flushPendingSave(editor);
    }
    expect(onDisk("notes.json")).toBe(JSON.stringify([p("start")]));
    // One toast (one id) that never times out, said again with every failure.
    const shown =
      "notes.json could not be saved: there is no space left on its disk. " +
      "Your changes stay in the editor; saving is tried again.";
    const calls = vi.mocked(toast.error).mock.calls;
    expect(calls).toHaveLength(3);
    const id = (calls[0][1] as { id: string }).id;
    for (const call of calls) expect(call).toEqual([shown, { id, duration: Infinity }]);
    // The log keeps the system's text for every try; no toast shows it.
    expect(logged().filter((m) => m.startsWith(`[withAutosave] save failed: ${at("notes.json")}: `))).toHaveLength(3);
    expect(logged()[0]).toContain("No space left on device (os error 28)");
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.dismiss).not.toHaveBeenCalled();

    failing = false;
    await type(editor, " four");
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("notes.json")))).toBe("start one two three four");
    expect(toast.dismiss).toHaveBeenCalledWith(id);
    expect(toast.success).toHaveBeenCalledWith("notes.json is saved again.");

    // A new run of failures is shown again, in the interface's language.
    await i18n.changeLanguage("ko");
    failing = true;
    await type(editor, " five");
    await flushPendingSave(editor);
    expect(calls).toHaveLength(4);
    expect(calls[3]).toEqual([
      "notes.json 파일을 저장하지 못했습니다: 디스크에 남은 공간이 없습니다. " +
        "변경 내용은 편집기에 남아 있으며 저장을 다시 시도합니다.",
      { id, duration: Infinity },
    ]);
  });

  it.each([
    ["No space left on device (os error 28)", "there is no space left on its disk"],
    ["Disk quota exceeded (os error 122)", "there is no space left on its disk"],
    ["Permission denied (os error 13)", "this program has no permission for it or its folder"],
    ["Operation not permitted (os error 1)", "this program has no permission for it or its folder"],
    ["Read-only file system (os error 30)", "the file or its disk is read-only"],
    ["the file is read-only", "the file or its disk is read-only"],
    ["No such file or directory (os error 2)", "its folder no longer exists"],
    ["Not a directory (os error 20)", "its folder no longer exists"],
    ["Input/output error (os error 5)", "the disk did not take the changes"],
    ["forbidden path: /x", "the disk did not take the changes"],
  ])("a write failing with %j is shown as %j", async (system, reason) => {
    const editor = await open("w.json", JSON.stringify([p("w")]));
    disk.before = (cmd) => {
      if (cmd === "plugin:fs|write_text_file") throw `failed to write file \`${at("w.json")}\`: ${system}`;
    };
    await type(editor, "!");
    await flushPendingSave(editor);
    expect(vi.mocked(toast.error).mock.calls[0][0]).toBe(
      `w.json could not be saved: ${reason}. Your changes stay in the editor; saving is tried again.`,
    );
  });

  it("is tried again with the whole document when the window comes back to the front", async () => {
    const editor = await open("retry.md", "# Title\n\nold\n");
    let failing = true;
    disk.before = (cmd) => {
      if (failing && cmd === "plugin:fs|write_text_file") throw "failed to write file: Permission denied (os error 13)";
    };
    await type(editor, " typed");
    await flushPendingSave(editor);
    expect(onDisk("retry.md")).toBe("# Title\n\nold\n");
    failing = false;
    window.dispatchEvent(new Event("focus"));
    await recheckAllDocuments();
    expect(onDisk("retry.md")).toBe("# Title\n\nold typed\n\n");
    expect(toast.success).toHaveBeenCalledWith("retry.md is saved again.");
  });

  it("holds the close, exit or restart once and says why; the next one goes on", async () => {
    const editor = await open("held.json", JSON.stringify([p("a")]));
    const other = await open("fine.json", JSON.stringify([p("b")]));
    disk.before = (cmd, args) => {
      if (cmd === "plugin:fs|write_text_file" && String(args.path).endsWith("held.json")) {
        throw "failed to write file: Read-only file system (os error 30)";
      }
    };
    await type(editor, "1");
    await type(other, "2");
    expect(await saveEverythingBeforeExit()).toBe(false);
    expect(leafTexts(JSON.parse(onDisk("fine.json")))).toBe("b2");
    expect(toast.error).toHaveBeenLastCalledWith(
      "held.json could not be saved: the file or its disk is read-only. " +
        "The window stays open; close it again to close without saving.",
    );
    const held = () => vi.mocked(toast.error).mock.calls.filter(([text]) => String(text).includes("window stays open"));
    expect(held()).toHaveLength(1);
    // The second close tries once more, and then lets the window go.
    expect(await saveEverythingBeforeExit()).toBe(true);
    expect(held()).toHaveLength(1);
    expect(onDisk("held.json")).toBe(JSON.stringify([p("a")]));
  });

  it("lets the close go on at once when every save worked", async () => {
    const editor = await open("ok.json", JSON.stringify([p("a")]));
    await type(editor, "1");
    expect(await saveEverythingBeforeExit()).toBe(true);
    expect(leafTexts(JSON.parse(onDisk("ok.json")))).toBe("a1");
    expect(toast.error).not.toHaveBeenCalled();
  });
});

describe("a change made by another program", () => {
  it.each([
    {
      name: "unchanged since our read: the save writes as before",
      outside: null,
      expected: "base typed",
      kept: null,
    },
    {
      name: "only touched (same bytes, new time): the save writes as before",
      outside: JSON.stringify([p("base")]),
      expected: "base typed",
      kept: null,
    },
    {
      name: "changed while the editor holds changes: the other version is kept beside it, then ours is written",
      outside: JSON.stringify([p("theirs")]),
      expected: "base typed",
      kept: JSON.stringify([p("theirs")]),
    },
  ])("$name", async ({ outside, expected, kept }) => {
    const editor = await open("doc.json", JSON.stringify([p("base")]));
    if (outside !== null) writeElsewhere("doc.json", outside);
    await type(editor, " typed");
    const version = useWorkspaceStore.getState().version;
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("doc.json")))).toBe(expected);
    const copies = keptFiles();
    if (kept === null) {
      expect(copies).toEqual([]);
      expect(toast.info).not.toHaveBeenCalled();
      return;
    }
    expect(copies).toHaveLength(1);
    expect(copies[0]).toMatch(/^doc \(changed elsewhere \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.json$/);
    expect(onDisk(copies[0])).toBe(kept);
    expect(toast.info).toHaveBeenCalledWith(
      `doc.json was changed by another program. That version is kept as ${copies[0]}; your version is saved.`,
    );
    // The tree lists the new file.
    expect(useWorkspaceStore.getState().version).toBeGreaterThan(version);
  });

  it("is read into an editor that holds no change of its own, and nothing is written", async () => {
    const editor = await open("plain.md", "first\n");
    writeElsewhere("plain.md", "# Changed\n\nby a sync tool\n");
    const writesBefore = disk.calls.filter((c) => c.cmd === "plugin:fs|write_text_file").length;
    window.dispatchEvent(new Event("focus"));
    await recheckAllDocuments();
    expect(editor.children.map((n) => (n as { type: string }).type)).toEqual(["h1", "p"]);
    expect(leafTexts(editor.children)).toBe("Changed|by a sync tool");
    expect(hasPendingSave(editor)).toBe(false);
    expect(disk.calls.filter((c) => c.cmd === "plugin:fs|write_text_file")).toHaveLength(writesBefore);
    expect(onDisk("plain.md")).toBe("# Changed\n\nby a sync tool\n");
    expect(keptFiles()).toEqual([]);

    // The reloaded text is the new base: the next change writes over it without a copy.
    await type(editor, "!");
    await flushPendingSave(editor);
    expect(onDisk("plain.md")).toBe("# Changed\n\nby a sync tool!\n\n");
    expect(keptFiles()).toEqual([]);
  });

  it("that leaves no document (broken JSON) is not read in, and the next change keeps it beside", async () => {
    const editor = await open("broken.json", JSON.stringify([p("fine")]));
    writeElsewhere("broken.json", '[{"type":"p","children":[');
    await recheckAllDocuments();
    expect(leafTexts(editor.children)).toBe("fine");
    expect(onDisk("broken.json")).toBe('[{"type":"p","children":[');
    expect(
      logged().some((m) => m.startsWith(`[withAutosave] reading the changed file failed: ${at("broken.json")}`)),
    ).toBe(true);
    await type(editor, "!");
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("broken.json")))).toBe("fine!");
    expect(keptFiles().map((n) => onDisk(n))).toEqual(['[{"type":"p","children":[']);
  });

  it.each([
    ["Latin-1", "doc.json", Buffer.from("caf\xe9 cr\xe8me", "latin1")],
    ["a stray byte in Markdown", "doc.md", Buffer.from([0x23, 0x20, 0x41, 0xff, 0x0a])],
    ["a byte-order mark then a bad byte", "doc.json", Buffer.from([0xef, 0xbb, 0xbf, 0x5b, 0x80, 0x5d])],
  ])(
    "that is no text (%s) never blocks a save: the file is kept as it is beside, ours is saved",
    async (_what, name, bytes) => {
      const editor = await open(name, name.endsWith(".md") ? "mine\n" : JSON.stringify([p("mine")]));
      await type(editor, "!");
      fs.writeFileSync(at(name), bytes);
      const later = new Date(Date.now() + 5000);
      fs.utimesSync(at(name), later, later);
      await flushPendingSave(editor);
      const copies = keptFiles();
      expect(copies).toHaveLength(1);
      expect(fs.readFileSync(at(copies[0]))).toEqual(bytes);
      expect(onDisk(name)).toContain("mine!");
      expect(toast.error).not.toHaveBeenCalled();
      expect(toast.info).toHaveBeenCalledWith(
        `${name} was changed by another program. That version is kept as ${copies[0]}; your version is saved.`,
      );
    },
  );

  it.each([
    ["removed", (path: string) => fs.rmSync(path)],
    ["moved", (path: string) => fs.renameSync(path, path + ".elsewhere")],
  ])("%s by another program: the next save writes it again at its place and says so once", async (_what, takeAway) => {
    const editor = await open("gone.json", JSON.stringify([p("a")]));
    await type(editor, "b");
    await flushPendingSave(editor);
    takeAway(at("gone.json"));
    await type(editor, "c");
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("gone.json")))).toBe("abc");
    await type(editor, "d");
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("gone.json")))).toBe("abcd");
    expect(toast.info).toHaveBeenCalledTimes(1);
    expect(toast.info).toHaveBeenCalledWith(
      "gone.json was removed or moved by another program. It is written again at its place, with your text.",
    );
  });

  it("that cannot be read is not written over: the save fails, is shown, and works once it can be read", async () => {
    const editor = await open("unreadable.json", JSON.stringify([p("mine")]));
    writeElsewhere("unreadable.json", JSON.stringify([p("theirs")]));
    let readable = false;
    disk.before = (cmd) => {
      if (!readable && cmd === "plugin:fs|read_text_file") throw "failed to open file: Permission denied (os error 13)";
    };
    await type(editor, "!");
    await flushPendingSave(editor);
    expect(onDisk("unreadable.json")).toBe(JSON.stringify([p("theirs")]));
    expect(toast.error).toHaveBeenCalledWith(
      "unreadable.json could not be saved: this program has no permission for it or its folder. " +
        "Your changes stay in the editor; saving is tried again.",
      expect.anything(),
    );
    readable = true;
    await recheckAllDocuments();
    expect(leafTexts(JSON.parse(onDisk("unreadable.json")))).toBe("mine!");
    expect(keptFiles().map((n) => onDisk(n))).toEqual([JSON.stringify([p("theirs")])]);
  });

  it("is not read over changes the editor holds: the next save keeps it beside", async () => {
    const editor = await open("busy.json", JSON.stringify([p("mine")]));
    await type(editor, " more");
    writeElsewhere("busy.json", JSON.stringify([p("theirs")]));
    await recheckAllDocuments();
    expect(leafTexts(editor.children)).toBe("mine more");
    await flushPendingSave(editor);
    expect(leafTexts(JSON.parse(onDisk("busy.json")))).toBe("mine more");
    expect(keptFiles().map((n) => onDisk(n))).toEqual([JSON.stringify([p("theirs")])]);
  });
});

describe("the kept copy's name", () => {
  const when = new Date(2026, 0, 5, 7, 8, 9);
  it.each([
    ["notes.json", 1, "notes (changed elsewhere 2026-01-05 07-08-09).json"],
    ["Notes.MD", 1, "Notes (changed elsewhere 2026-01-05 07-08-09).MD"],
    ["a.b.markdown", 2, "a.b (changed elsewhere 2026-01-05 07-08-09) 2.markdown"],
    ["README", 1, "README (changed elsewhere 2026-01-05 07-08-09)"],
    [".hidden.json", 1, ".hidden (changed elsewhere 2026-01-05 07-08-09).json"],
  ])("%s (try %i) gives %s", (base, n, expected) => {
    expect(keptCopyName(base, when, n)).toBe(expected);
  });

  it("is shortened by whole characters to fit in 255 bytes", () => {
    const long = "가".repeat(80) + ".json"; // 245 bytes
    const name = keptCopyName(long, when);
    expect(new TextEncoder().encode(name).length).toBeLessThanOrEqual(255);
    expect(name).toMatch(/^가+ \(changed elsewhere 2026-01-05 07-08-09\)\.json$/);
    expect(name.length).toBeGreaterThan(60);
  });
});
