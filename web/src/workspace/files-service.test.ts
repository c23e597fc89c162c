import * as fs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { Transforms } from "slate";
import { EMPTY_DOCUMENT, ONBOARDING_DOCUMENT_EN, ONBOARDING_DOCUMENT_KO } from "@/documents/constants";
import { InvalidDocumentError } from "@/workspace/document-files";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { flushPendingSave } from "@/editor/plugins/autosave";
import { i18n } from "@/i18n";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import {
  InvalidWorkspaceError,
  NameTakenError,
  OutsideWorkspaceError,
  createDocument,
  createUntitledDocument,
  createUntitledFile,
  deletePath,
  getBaseName,
  getExtension,
  getParentPath,
  getUniqueFilePath,
  isMarkdownFile,
  isSubfolderPath,
  listWorkspaceTree,
  loadDocument,
  pickWorkspace,
  putToUntitledFolder,
  readDirectoryTree,
  readRelativeFile,
  renamePath,
  resolveWorkspacePath,
  saveDocument,
  splitPath,
  writeDocumentFromMarkdown,
} from "./files-service";
import { useOnboardingStore, useWorkspaceStore } from "./store";

let disk: DiskBridge;
let ws: string;
let outside: string;

const EMPTY_TEXT = JSON.stringify(EMPTY_DOCUMENT);
const at = (...parts: string[]) => nodePath.join(ws, ...parts);
const put = (rel: string, text = "[]") => {
  fs.mkdirSync(nodePath.dirname(at(rel)), { recursive: true });
  fs.writeFileSync(at(rel), text);
};
const read = (rel: string) => fs.readFileSync(at(rel), "utf8");

beforeEach(() => {
  disk = installDiskBridge();
  ws = nodePath.join(disk.base, "ws");
  outside = nodePath.join(disk.base, "ws2");
  fs.mkdirSync(ws);
  fs.mkdirSync(outside);
  fs.writeFileSync(nodePath.join(outside, "a.json"), "secret");
  localStorage.clear();
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  useOnboardingStore.setState({ is_onboarding_completed: true });
});

afterEach(async () => {
  for (const editor of useEditorsStore.getState().editors.values()) editor.unsubscribeSubscriptions();
  useEditorsStore.setState({ editors: new Map() });
  await i18n.changeLanguage("en");
  vi.restoreAllMocks();
  disk.dispose();
});

describe("names and paths", () => {
  it.each([
    // name, extension, Markdown, listed as a document, name without extension
    ["Notes.MD", "md", true, true, "Notes.MD"],
    ["a.b.json", "json", false, true, "a.b"],
    [".json", "", false, false, ".json"],
    ["notes.", "", false, false, "notes."],
    ["README", "", false, false, "README"],
    ["A.JSON", "json", false, true, "A.JSON"],
    ["x.json.md", "md", true, true, "x.json"],
    ["plan.markdown", "markdown", true, true, "plan"],
  ])("%s", async (name, extension, markdown, listed, stem) => {
    expect(getExtension("/ws/" + name)).toBe(extension);
    expect(getExtension("C:\\ws\\" + name)).toBe(extension);
    expect(isMarkdownFile(name)).toBe(markdown);
    put(name);
    const tree = await readDirectoryTree(ws);
    if (!listed) {
      expect(tree).toEqual([]);
      return;
    }
    expect(tree).toEqual([
      { name, isDirectory: false, isFile: true, isSymlink: false, path: at(name), name_without_extension: stem },
    ]);
    // The field order is part of the record (the agent's tree tool sends its JSON text).
    expect(Object.keys(tree[0])).toEqual([
      "name",
      "isDirectory",
      "isFile",
      "isSymlink",
      "path",
      "name_without_extension",
    ]);
  });

  it("cuts at both separators; parent paths come from the join", async () => {
    expect(splitPath("a/b\\c")).toEqual(["a", "b", "c"]);
    expect(splitPath("/ws/")).toEqual(["", "ws", ""]);
    expect(getBaseName("/ws/sub/")).toBe("");
    expect(getBaseName("C:\\ws\\a.json")).toBe("a.json");
    expect(await getParentPath("/ws/sub\\a.json")).toBe("/ws/sub");
    expect(await getParentPath("a.json")).toBe("");
  });

  it.each([
    ["", false],
    ["  ", false],
    ["/", false],
    [" ./ ", false],
    ["notes", true],
    ["notes/2024", true],
  ])("isSubfolderPath(%j) is %s", (folder, expected) => {
    expect(isSubfolderPath(folder)).toBe(expected);
  });
});

describe("listing", () => {
  it("leaves out hidden entries and other files, keeps empty folders, puts folders first", async () => {
    put(".git/config.json");
    put(".notes.json");
    put("image.png", "png");
    put("b.md", "# b");
    put("a.json");
    put("B/inner.json");
    fs.mkdirSync(at("empty"));
    fs.symlinkSync(nodePath.join(ws, "missing.json"), at("dangling.json"));
    fs.symlinkSync(at("loop"), at("loop"));
    fs.symlinkSync(outside, at("out"));
    const tree = await readDirectoryTree(ws);
    expect(tree.map((e) => e.name)).toEqual(["B", "empty", "a.json", "b.md", "dangling.json"]);
    expect(tree[0].children).toEqual([
      {
        name: "inner.json",
        isDirectory: false,
        isFile: true,
        isSymlink: false,
        path: at("B/inner.json"),
        name_without_extension: "inner",
      },
    ]);
    expect(tree[1].children).toEqual([]);
    expect(tree[4]).toMatchObject({ isSymlink: true, isFile: false, isDirectory: false });
    // Nothing was read outside the workspace while listing.
    expect(disk.calls.filter((c) => String(c.args.path ?? "").startsWith(outside))).toEqual([]);
  });

  it("a folder whose listing fails stays as the listing gave it", async () => {
    put("locked/a.json");
    disk.before = (cmd, args) => {
      if (cmd === "plugin:fs|read_dir_entries" && args.path === at("locked")) throw "failed to read folder: EACCES";
    };
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await readDirectoryTree(ws)).toEqual([
      { name: "locked", isDirectory: true, isFile: false, isSymlink: false },
    ]);
    expect(error).toHaveBeenCalledWith("Error processing entry locked:", "failed to read folder: EACCES");
  });

  it("answers null without a workspace or folder, with a toast only for the missing workspace", async () => {
    const shown = vi.spyOn(toast, "error");
    vi.spyOn(console, "error").mockImplementation(() => {});
    fs.rmSync(ws, { recursive: true });
    expect(await listWorkspaceTree()).toBeNull();
    expect(shown).not.toHaveBeenCalled();
    useWorkspaceStore.setState({ workspace_path: "" });
    expect(await listWorkspaceTree()).toBeNull();
    expect(shown).toHaveBeenCalledWith("Please select a workspace.");
  });
});

describe("paths given by the agent stay in the workspace", () => {
  beforeEach(() => {
    fs.mkdirSync(nodePath.join(disk.base, "elsewhere"));
    fs.writeFileSync(nodePath.join(disk.base, "elsewhere", "notes.json"), "outside text");
    fs.symlinkSync(nodePath.join(disk.base, "elsewhere"), at("link"));
  });

  const refused = ["../x", "a/../../x", "../ws2/a.json", "link/notes.json", "link", "/../ws2/a.json"];

  it.each(refused)("reading %j is refused and reads nothing", async (rel) => {
    await expect(readRelativeFile(rel)).rejects.toBeInstanceOf(OutsideWorkspaceError);
    expect(disk.calls.some((c) => c.cmd === "plugin:fs|read_text_file")).toBe(false);
  });

  it.each(["../x", "a/../../x", "../ws2", "link", "link/deeper"])(
    "creating in %j is refused and makes nothing",
    async (rel) => {
      const before = disk.scan(disk.base);
      await expect(createDocument(rel, "untitled")).rejects.toBeInstanceOf(OutsideWorkspaceError);
      await expect(createDocument("", rel + "/untitled")).rejects.toBeInstanceOf(OutsideWorkspaceError);
      expect(disk.scan(disk.base)).toEqual(before);
    },
  );

  it("writing from Markdown outside is refused", async () => {
    await expect(writeDocumentFromMarkdown(nodePath.join(outside, "a.json"), "# x")).rejects.toBeInstanceOf(
      OutsideWorkspaceError,
    );
    await expect(writeDocumentFromMarkdown(at("link", "notes.json"), "# x")).rejects.toBeInstanceOf(
      OutsideWorkspaceError,
    );
    expect(fs.readFileSync(nodePath.join(outside, "a.json"), "utf8")).toBe("secret");
    expect(fs.readFileSync(nodePath.join(disk.base, "elsewhere", "notes.json"), "utf8")).toBe("outside text");
  });

  it.each([
    ["", ""],
    ["a/../b.json", "b.json"],
    ["./notes//x.json", "notes/x.json"],
  ])("%j resolves to a path inside", async (rel, expected) => {
    expect(await resolveWorkspacePath(rel)).toBe(expected ? at(expected) : ws);
  });

  it("reads a file inside as raw text", async () => {
    put("notes/x.md", "# raw **text**");
    expect(await readRelativeFile("notes/x.md")).toBe("# raw **text**");
  });
});

describe("creating documents", () => {
  it("takes the first free name; a folder of that name counts as taken", async () => {
    put("untitled.json", "keep");
    fs.mkdirSync(at("untitled_1.json"));
    expect(await getUniqueFilePath("", "untitled")).toBe(at("untitled_2.json"));
    expect(await createUntitledDocument()).toBe(at("untitled_2.json"));
    expect(read("untitled_2.json")).toBe(EMPTY_TEXT);
    expect(read("untitled.json")).toBe("keep");
    expect(useWorkspaceStore.getState().version).toBe(1);
  });

  it.each([
    ["", "a.json"],
    ["/", "a.json"],
    ["./", "a.json"],
    ["notes/2024", "notes/2024/a.json"],
  ])("in the relative folder %j", async (rel, file) => {
    expect(await createDocument(rel, "a")).toBe(at(file));
    expect(read(file)).toBe(EMPTY_TEXT);
  });

  it("five at once make five distinct files", async () => {
    const paths = await Promise.all([1, 2, 3, 4, 5].map(() => createUntitledDocument()));
    expect(new Set(paths).size).toBe(5);
    expect(disk.scan(ws)).toEqual([
      "untitled.json",
      "untitled_1.json",
      "untitled_2.json",
      "untitled_3.json",
      "untitled_4.json",
    ]);
    for (const p of paths) expect(fs.readFileSync(p, "utf8")).toBe(EMPTY_TEXT);
  });

  it("a name another program takes meanwhile is never overwritten", async () => {
    let raced = false;
    disk.before = (cmd, args) => {
      if (!raced && cmd === "plugin:fs|write_text_file" && args.path === at("untitled.json")) {
        raced = true;
        fs.writeFileSync(at("untitled.json"), "theirs");
      }
    };
    expect(await createUntitledDocument()).toBe(at("untitled_1.json"));
    expect(read("untitled.json")).toBe("theirs");
    expect(disk.scan(ws)).toEqual(["untitled.json", "untitled_1.json"]);
  });

  it.each([
    ["251 bytes", "n".repeat(246)],
    ["255 bytes", "n".repeat(250)],
    ["255 bytes of Hangul", "한".repeat(82) + "xxxx"],
    ["255 bytes in a folder", "n".repeat(250), "notes"],
  ])("a final name of %s is created, and nothing else is left", async (_name, stem, folder = "") => {
    const file = nodePath.join(folder, `${stem}.json`);
    expect(Buffer.byteLength(nodePath.basename(file))).toBeLessThanOrEqual(255);
    expect(await createDocument(folder, stem)).toBe(at(file));
    expect(read(file)).toBe(EMPTY_TEXT);
    // The agent's create tool writes the new document once more right after.
    await writeDocumentFromMarkdown(at(file), "# Title");
    expect(read(file)).toBe('[{"type":"h1","children":[{"text":"Title"}]}]');
    expect(disk.scan(ws)).toEqual(folder ? [`${folder}/`, file] : [file]);
    // The temporary names the writes used were short and hidden.
    const written = disk.calls.filter((c) => c.cmd === "plugin:fs|write_text_file").map((c) => c.args.path);
    expect(written).toEqual([at(file), at(file)]);
  });

  it("a name the file system refuses fails the creation and leaves nothing", async () => {
    await expect(createDocument("", "n".repeat(251))).rejects.toMatch(/ENAMETOOLONG/);
    expect(disk.scan(ws)).toEqual([]);
  });

  it.each([
    ["en", ONBOARDING_DOCUMENT_EN],
    ["ko", ONBOARDING_DOCUMENT_KO],
  ])("the first new file in %s holds the tutorial, the next one is empty", async (language, tutorial) => {
    await i18n.changeLanguage(language);
    useOnboardingStore.setState({ is_onboarding_completed: false });
    expect(await createUntitledFile()).toBe(at("untitled.json"));
    expect(read("untitled.json")).toBe(JSON.stringify(tutorial));
    expect(useOnboardingStore.getState().is_onboarding_completed).toBe(true);
    expect(useWorkspaceStore.getState().version).toBe(2);
    expect(await createUntitledFile()).toBe(at("untitled_1.json"));
    expect(read("untitled_1.json")).toBe(EMPTY_TEXT);
  });

  it("needs a workspace", async () => {
    useWorkspaceStore.setState({ workspace_path: "" });
    for (const op of [
      createUntitledDocument,
      createUntitledFile,
      () => readRelativeFile("a.json"),
      () => getUniqueFilePath("", "a"),
    ]) {
      await expect(op()).rejects.toBeInstanceOf(InvalidWorkspaceError);
    }
    expect(fs.readdirSync(ws)).toEqual([]);
  });
});

describe("loading and saving", () => {
  it.each([
    ["zero bytes", ""],
    ["white space", " \n\t "],
    ["[]", "[]"],
    ["{}", "{}"],
    ["null", "null"],
    ["0", "0"],
    ["a byte-order mark", "\uFEFF[]"],
  ])("%s loads as the empty document and stays untouched", async (_name, text) => {
    put("a.json", text);
    expect(await loadDocument(at("a.json"))).toEqual(EMPTY_DOCUMENT);
    expect(read("a.json")).toBe(text);
  });

  it.each([
    ['{"a":1}', '{"a":1}'],
    ['"x"', '"x"'],
    ["bad JSON", '[{"type":"p"'],
  ])("%s fails the load and stays byte for byte", async (_name, text) => {
    put("a.json", text);
    await expect(loadDocument(at("a.json"))).rejects.toThrow();
    expect(read("a.json")).toBe(text);
  });

  const utf8 = (text: string) => Buffer.from(text);
  const latin1 = (text: string) => Buffer.from(text, "latin1");
  it.each([
    ["a Latin-1 .json", "cafe.json", latin1('[{"type":"p","children":[{"text":"café"}]}]')],
    ["a Latin-1 .md", "cafe.md", latin1("# café\n")],
    ["a .markdown with a stray byte", "a.markdown", Buffer.concat([utf8("a"), Buffer.from([0xff]), utf8("b")])],
    ["a .md cut inside a character", "cut.md", utf8("한").subarray(0, 2)],
    [
      "a .json with a byte-order mark and a bad byte",
      "bom.json",
      Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), latin1('[{"type":"p","children":[{"text":"é"}]}]')]),
    ],
  ])("%s is not opened and stays byte for byte", async (_name, name, bytes) => {
    fs.writeFileSync(at(name), bytes);
    const failure = await loadDocument(at(name)).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(InvalidDocumentError);
    expect((failure as Error).message).toBe("services.files_service.errors.invalid_document.not_utf8");
    expect(i18n.t((failure as Error).message)).toMatch(/not UTF-8/);
    await expect(getOrCreateEditor(at(name))).rejects.toBeInstanceOf(InvalidDocumentError);
    expect(useEditorsStore.getState().editors.size).toBe(0);
    expect(fs.readFileSync(at(name)).equals(bytes)).toBe(true);
    expect(disk.calls.some((c) => c.cmd === "plugin:fs|write_text_file")).toBe(false);
  });

  it.each([
    ["a .json", "a.json", '\uFEFF[{"type":"p","children":[{"text":"café"}]}]'],
    ["a .md", "a.md", "\uFEFFcafé\n"],
  ])("%s with a byte-order mark and UTF-8 text opens", async (_name, name, text) => {
    put(name, text);
    expect(await loadDocument(at(name))).toEqual([{ type: "p", children: [{ text: "café" }] }]);
    expect(read(name)).toBe(text);
  });

  it("raw reads of the agent's read tool still decode what they can", async () => {
    fs.writeFileSync(at("notes.md"), latin1("café"));
    expect(await readRelativeFile("notes.md")).toBe("caf\uFFFD");
  });

  it("a read-only document is not saved and keeps its text and mode", async () => {
    put("locked.json", "[]");
    fs.chmodSync(at("locked.json"), 0o444);
    await expect(saveDocument(at("locked.json"), EMPTY_DOCUMENT)).rejects.toMatch(/the file is read-only/);
    expect(read("locked.json")).toBe("[]");
    expect(fs.statSync(at("locked.json")).mode & 0o777).toBe(0o444);
    expect(disk.scan(ws)).toEqual(["locked.json"]);
  });

  it("a file that cannot be read fails the load", async () => {
    await expect(loadDocument(at("missing.json"))).rejects.toMatch(/missing\.json/);
  });

  it.each([
    ["a.json", "json"],
    ["a.JSON", "json"],
    ["a.txt", "json"],
    ["a.md", "markdown"],
    ["a.Md", "markdown"],
    ["a.MARKDOWN", "markdown"],
  ])("saving %s writes %s", async (name, format) => {
    await saveDocument(at(name), [{ type: "h1", children: [{ text: "Title" }] }]);
    expect(read(name)).toBe(format === "json" ? '[{"type":"h1","children":[{"text":"Title"}]}]' : "# Title\n\n");
  });

  it("writing from Markdown writes JSON even to a .md path", async () => {
    const nodes = await writeDocumentFromMarkdown(at("a.md"), "# T\n\nbody");
    expect(JSON.parse(read("a.md"))).toEqual(nodes);
    expect(nodes.map((n) => "type" in n && n.type)).toEqual(["h1", "p"]);
  });
});

describe("rename and move", () => {
  type Case = { name: string; files: Record<string, string>; dirs?: string[]; from: string; to: string; ok: boolean };
  const cases: Case[] = [
    { name: "file onto a file", files: { "a.json": "A", "b.json": "B" }, from: "a.json", to: "b.json", ok: false },
    { name: "folder onto an empty folder", files: { "d/x.json": "X" }, dirs: ["e"], from: "d", to: "e", ok: false },
    { name: "folder onto a full folder", files: { "d/x.json": "X", "e/y.json": "Y" }, from: "d", to: "e", ok: false },
    { name: "file onto a folder", files: { "a.json": "A", "e/y.json": "Y" }, from: "a.json", to: "e", ok: false },
    { name: "onto itself", files: { "a.json": "A" }, from: "a.json", to: "a.json", ok: true },
    { name: "a change of letter case", files: { "a.json": "A" }, from: "a.json", to: "A.json", ok: true },
    { name: "into a folder", files: { "a.json": "A", "e/y.json": "Y" }, from: "a.json", to: "e/a.json", ok: true },
    { name: "a folder with its contents", files: { "d/x.json": "X" }, from: "d", to: "renamed", ok: true },
  ];
  it.each(cases)("$name", async ({ files, dirs = [], from, to, ok }) => {
    for (const [rel, text] of Object.entries(files)) put(rel, text);
    for (const d of dirs) fs.mkdirSync(at(d));
    const before = disk.scan(ws);
    const contents = () =>
      Object.fromEntries(
        disk
          .scan(ws)
          .filter((p) => !p.endsWith("/"))
          .map((p) => [p, read(p)]),
      );
    const textsBefore = contents();
    const done = renamePath(at(from), at(to));
    if (!ok) {
      await expect(done).rejects.toBeInstanceOf(NameTakenError);
      expect(disk.scan(ws)).toEqual(before);
      expect(contents()).toEqual(textsBefore);
      expect(useWorkspaceStore.getState().version).toBe(0);
      return;
    }
    await done;
    expect(useWorkspaceStore.getState().version).toBe(1);
    const moved = Object.fromEntries(
      Object.entries(textsBefore).map(([p, t]) => [
        p === from || p.startsWith(from + "/") ? to + p.slice(from.length) : p,
        t,
      ]),
    );
    expect(contents()).toEqual(moved);
  });

  it.each([
    ["out of the workspace", "a.json", "../a.json"],
    ["into a sibling folder", "a.json", "../ws2/b.json"],
    ["through a link", "a.json", "link/a.json"],
    ["the workspace folder itself", ".", "../moved"],
  ])("%s is refused", async (_name, from, to) => {
    put("a.json", "A");
    fs.symlinkSync(nodePath.join(disk.base, "ws2"), at("link"));
    const before = disk.scan(disk.base);
    await expect(renamePath(nodePath.join(ws, from), nodePath.join(ws, to))).rejects.toBeInstanceOf(
      OutsideWorkspaceError,
    );
    expect(disk.scan(disk.base)).toEqual(before);
  });

  // Every operation is checked by the entries on its way, whatever depth the link is at.
  it.each([
    ["rename from below a link", () => renamePath(at("d", "link", "a.json"), at("b.json"))],
    ["rename to below a link", () => renamePath(at("a.json"), at("d", "link", "a.json"))],
    ["rename into a link two levels down", () => renamePath(at("a.json"), at("d", "e", "link", "x", "a.json"))],
    ["delete below a link", () => deletePath(at("d", "link", "a.json"))],
    ["create below a link", () => createDocument("d/link", "untitled")],
    ["create two levels below a link", () => createDocument("d/link/x", "untitled")],
    ["put to folder below a link", () => putToUntitledFolder(at("d", "link", "a.json"))],
    ["write from Markdown onto a link", () => writeDocumentFromMarkdown(at("d", "e", "link"), "# x")],
    ["read a link", () => readRelativeFile("d/link")],
  ])("%s is refused and changes nothing", async (_name, operation) => {
    put("a.json", "A");
    put("d/e/f.json", "F");
    fs.symlinkSync(nodePath.join(disk.base, "ws2"), at("d", "link"));
    fs.symlinkSync(nodePath.join(disk.base, "ws2"), at("d", "e", "link"));
    const before = disk.scan(disk.base);
    await expect(operation()).rejects.toBeInstanceOf(OutsideWorkspaceError);
    expect(disk.scan(disk.base)).toEqual(before);
  });

  it.each([
    ["a rename of a link itself", () => renamePath(at("d", "link"), at("d", "moved"))],
    ["a delete of a link itself", () => deletePath(at("d", "link"))],
    ["a rename two levels down past real folders", () => renamePath(at("d", "e", "f.json"), at("d", "e", "g.json"))],
    ["a create in a folder not made yet", () => createDocument("new/deeper", "untitled")],
  ])("%s is allowed", async (_name, operation) => {
    put("d/e/f.json", "F");
    fs.symlinkSync(nodePath.join(disk.base, "ws2"), at("d", "link"));
    await operation();
    expect(fs.readFileSync(nodePath.join(disk.base, "ws2", "a.json"), "utf8")).toBe("secret");
  });

  // The answer of the check comes from outside the page: anything of the wrong shape refuses.
  it.each([
    ["not a list", { entries: [] }],
    ["a null entry", [null]],
    ["a text entry", ["d"]],
    ["another name", [{ name: "e", isDirectory: true, isFile: false, isSymlink: false }]],
    ["no link flag", [{ name: "d", isDirectory: true, isFile: false }]],
    ["a link flag that is not false", [{ name: "d", isDirectory: true, isFile: false, isSymlink: "no" }]],
    [
      "more entries than asked",
      [
        { name: "d", isDirectory: true, isFile: false, isSymlink: false },
        { name: "a.json", isDirectory: false, isFile: true, isSymlink: false },
        { name: "x", isDirectory: false, isFile: true, isSymlink: false },
      ],
    ],
  ])("a check answer with %s refuses the operation", async (_name, answer) => {
    put("d/a.json", "A");
    disk.after = (cmd, _args, real) => (cmd === "plugin:fs|lstat_components" ? answer : real);
    const before = disk.scan(disk.base);
    await expect(renamePath(at("d", "a.json"), at("d", "b.json"))).rejects.toBeInstanceOf(OutsideWorkspaceError);
    await expect(writeDocumentFromMarkdown(at("d", "a.json"), "# x")).rejects.toBeInstanceOf(OutsideWorkspaceError);
    expect(disk.scan(disk.base)).toEqual(before);
    disk.after = undefined;
    await renamePath(at("d", "a.json"), at("d", "b.json"));
    expect(read("d/b.json")).toBe("A");
  });

  it.each([
    ["a link that leads nowhere", (name: string) => fs.symlinkSync(at("gone.json"), at(name))],
    ["a link out of the workspace", (name: string) => fs.symlinkSync(nodePath.join(outside, "a.json"), at(name))],
    ["a folder", (name: string) => fs.mkdirSync(at(name))],
    ["a file", (name: string) => fs.writeFileSync(at(name), "kept")],
  ])("a new document skips a name taken by %s", async (_name, take) => {
    take("untitled.json");
    take("untitled_1.json");
    const before = disk.scan(ws);
    expect(await createUntitledDocument()).toBe(at("untitled_2.json"));
    expect(disk.scan(ws)).toEqual([...before, "untitled_2.json"].sort());
    expect(fs.readFileSync(nodePath.join(outside, "a.json"), "utf8")).toBe("secret");
  });

  it("the check asks once for a path, never for a listing", async () => {
    put("d/e/a.json", "A");
    disk.calls.length = 0;
    await renamePath(at("d", "e", "a.json"), at("d", "e", "b.json"));
    const asked = disk.calls.filter((c) => c.cmd.startsWith("plugin:fs|") && c.cmd !== "plugin:fs|rename");
    expect(asked).toEqual([
      { cmd: "plugin:fs|lstat_components", args: { path: ws, names: ["d", "e"] } },
      { cmd: "plugin:fs|lstat_components", args: { path: ws, names: ["d", "e"] } },
    ]);
    put("d/untitled.json");
    disk.calls.length = 0;
    await createDocument("d", "untitled");
    expect(disk.calls.filter((c) => c.cmd.startsWith("plugin:fs|")).map((c) => [c.cmd, c.args.names])).toEqual([
      ["plugin:fs|lstat_components", ["d"]],
      ["plugin:fs|lstat_components", ["d", "untitled.json"]],
      ["plugin:fs|lstat_components", ["d", "untitled_1.json"]],
      ["plugin:fs|write_text_file", undefined],
    ]);
  });

  it("put to folder reuses the folder untitled and never replaces", async () => {
    put("a.json", "A");
    put("b.json", "B");
    put("untitled/b.json", "old B");
    await putToUntitledFolder(at("a.json"));
    expect(read("untitled/a.json")).toBe("A");
    await expect(putToUntitledFolder(at("b.json"))).rejects.toBeInstanceOf(NameTakenError);
    expect(read("b.json")).toBe("B");
    expect(read("untitled/b.json")).toBe("old B");
    await putToUntitledFolder(at("untitled/a.json"));
    expect(read("untitled/untitled/a.json")).toBe("A");
  });
});

describe("open editors follow their documents", () => {
  const editText = async (rel: string, text: string) => {
    const editor = await getOrCreateEditor(at(rel));
    Transforms.insertText(editor, text, { at: { path: [0, 0], offset: 0 } });
    editor.onChange();
    return editor;
  };

  it("after a rename the pending save goes to the new path", async () => {
    put("a.json", EMPTY_TEXT);
    const editor = await editText("a.json", "typed");
    await renamePath(at("a.json"), at("b.json"));
    expect(editor.file_path).toBe(at("b.json"));
    await flushPendingSave(editor);
    expect(disk.scan(ws)).toEqual(["b.json"]);
    expect(read("b.json")).toContain("typed");
  });

  it.each([
    ["the document", "a.json", "a.json"],
    ["its folder", "d/a.json", "d"],
  ])("a delete of %s while edited and saving: no save recreates anything", async (_name, file, target) => {
    put(file, EMPTY_TEXT);
    const editor = await editText(file, "typed");
    // A save already on its way to the disk when the delete starts, landing
    // some time later; and a newer edit whose save is still pending.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    disk.before = async (cmd) => {
      if (cmd === "plugin:fs|write_text_file") await held;
    };
    const running = flushPendingSave(editor);
    await new Promise((r) => setTimeout(r, 5));
    await editText(file, "more ");
    const deleting = deletePath(at(target));
    setTimeout(release, 50);
    await Promise.all([running, deleting]);
    disk.before = undefined;
    await flushPendingSave(editor);
    await new Promise((r) => setTimeout(r, 1200)); // past the autosave delay
    expect(disk.scan(ws)).toEqual([]);
    expect(useEditorsStore.getState().editors.size).toBe(0);
  });

  it("a save asked for during a move lands at the new path", async () => {
    put("a.json", EMPTY_TEXT);
    fs.mkdirSync(at("d"));
    const editor = await editText("a.json", "typed");
    disk.before = async (cmd) => {
      // The autosave fires while the move is under way.
      if (cmd === "plugin:fs|rename") {
        void flushPendingSave(editor);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    await renamePath(at("a.json"), at("d/a.json"));
    disk.before = undefined;
    await vi.waitFor(() => expect(read("d/a.json")).toContain("typed"), { timeout: 20000 });
    expect(disk.scan(ws)).toEqual(["d/", "d/a.json"]);
  });

  it.each([
    // what, the selected document, the change, where the selection is afterwards ("" none)
    ["a rename of the document", "a.json", (path: string) => renamePath(path, at("b.json")), "b.json"],
    ["a move of its folder", "d/a.json", () => renamePath(at("d"), at("e")), "e/a.json"],
    ["its put into a folder", "a.json", (path: string) => putToUntitledFolder(path), "untitled/a.json"],
    ["its delete", "a.json", (path: string) => deletePath(path), ""],
    ["a delete of its folder", "d/a.json", () => deletePath(at("d")), ""],
    ["a delete of another document", "a.json", () => deletePath(at("other.json")), "a.json"],
  ])("the tree's selection follows %s", async (_what, file, change, selected) => {
    put(file, EMPTY_TEXT);
    put("other.json", EMPTY_TEXT);
    useWorkspaceStore.setState({ selected_file_path: at(file) });
    await change(at(file));
    expect(useWorkspaceStore.getState().selected_file_path).toBe(selected === "" ? "" : at(selected));
  });

  it("a delete goes to the trash where the file system has one, and is removed for good where it has none", async () => {
    put("kept.json", EMPTY_TEXT);
    put("d/gone.json", EMPTY_TEXT);
    const trash = nodePath.join(disk.base, "Trash");
    fs.mkdirSync(trash);
    disk.after = (cmd, args, answer) => {
      if (cmd !== "plugin:fs|trash" || !String(args.path).endsWith("kept.json")) return answer;
      fs.renameSync(String(args.path), nodePath.join(trash, "kept.json"));
      return true;
    };
    await deletePath(at("kept.json"));
    await deletePath(at("d"));
    disk.after = undefined;
    expect(disk.scan(ws)).toEqual([]);
    expect(fs.readdirSync(trash)).toEqual(["kept.json"]);
    const asked = disk.calls.filter((c) => c.cmd === "plugin:fs|trash" || c.cmd === "plugin:fs|remove");
    expect(asked.map((c) => [c.cmd, c.args.path])).toEqual([
      ["plugin:fs|trash", at("kept.json")],
      ["plugin:fs|trash", at("d")],
      ["plugin:fs|remove", at("d")],
    ]);
  });

  it("a failed delete keeps the editor and its save", async () => {
    put("a.json", EMPTY_TEXT);
    const editor = await editText("a.json", "kept");
    disk.before = (cmd) => {
      if (cmd === "plugin:fs|remove") throw "failed to remove: EBUSY";
    };
    await expect(deletePath(at("a.json"))).rejects.toBe("failed to remove: EBUSY");
    disk.before = undefined;
    await flushPendingSave(editor);
    expect(read("a.json")).toContain("kept");
    expect(useEditorsStore.getState().editors.get(at("a.json"))).toBe(editor);
  });
});

describe("picking the workspace", () => {
  it("a closed picker keeps the old workspace; a chosen folder resets selection and counter", async () => {
    useWorkspaceStore.setState({ selected_file_path: at("a.json"), version: 3 });
    disk.pickerAnswer = null;
    await expect(pickWorkspace()).rejects.toBeInstanceOf(InvalidWorkspaceError);
    expect(useWorkspaceStore.getState()).toMatchObject({
      workspace_path: ws,
      selected_file_path: at("a.json"),
      version: 3,
    });
    disk.pickerAnswer = outside;
    expect(await pickWorkspace()).toBe(outside);
    expect(useWorkspaceStore.getState()).toMatchObject({ workspace_path: outside, selected_file_path: "", version: 0 });
    expect(disk.calls.find((c) => c.cmd === "plugin:dialog|open")?.args).toEqual({ directory: true, multiple: false });
  });
});
