import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));

import i18n from "@/i18n";
import { mockedRead as read, mockedWrite as write, resetFileMocks } from "@/testing/platform-fs";
import { EMPTY_DOCUMENT } from "@/documents/constants";
import {
  INVALID_DOCUMENT_KEYS,
  InvalidDocumentError,
  getExtension,
  loadDocument,
  jsonListRuns,
  parseJsonDocument,
  parseJsonDocumentInSlices,
  saveDocument,
  serializeJsonDocument,
  writeFile,
} from "./document-files";
import type { DocumentNode } from "@/documents/types";

beforeEach(resetFileMocks);

describe("loading JSON document files", () => {
  it.each([
    ["zero bytes", ""],
    ["blanks and line ends", "  \n\t\r\n "],
    ["an empty list", "[]"],
    ["null", "null"],
    ["an empty record", "{}"],
    ["a number", "0"],
    ["a boolean", "false"],
    ["an empty string", '""'],
    ["a byte-order mark and an empty list", "\uFEFF[]"],
    ["a list of empty entries only", "[null, {}, [], 0]"],
  ])("%s loads as the empty document", async (_name, text) => {
    read.mockResolvedValue(text);
    expect(await loadDocument("/ws/a.json")).toEqual(EMPTY_DOCUMENT);
    expect(write).not.toHaveBeenCalled();
  });

  it.each([
    ["truncated JSON", "[", INVALID_DOCUMENT_KEYS.not_json],
    ["a record with members", '{"type":"p"}', INVALID_DOCUMENT_KEYS.not_a_node_list],
    ["a non-empty string", '"hello"', INVALID_DOCUMENT_KEYS.not_a_node_list],
    ["a string entry in the list", '["hello"]', INVALID_DOCUMENT_KEYS.entry_not_a_node],
    ["a string among children", '[{"type":"p","children":["x"]}]', INVALID_DOCUMENT_KEYS.entry_not_a_node],
    [
      "a record that is neither element nor leaf",
      '[{"type":"p","children":[{"foo":1}]}]',
      INVALID_DOCUMENT_KEYS.neither_element_nor_leaf,
    ],
    ["a leaf at the top level", '[{"text":"a"}]', INVALID_DOCUMENT_KEYS.leaf_at_top_level],
  ])("%s fails the load with a translated reason and writes nothing", async (_name, text, key) => {
    read.mockResolvedValue(text);
    const error = await loadDocument("/ws/a.json").then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(InvalidDocumentError);
    expect((error as Error).message).toBe(key);
    // The toast shows the message through translation: a text of its own in each language.
    await i18n.changeLanguage("en");
    const english = i18n.t(key);
    await i18n.changeLanguage("ko");
    const korean = i18n.t(key);
    await i18n.changeLanguage("en");
    expect(english).not.toBe(key);
    expect(korean).not.toBe(key);
    expect(korean).toMatch(/[\uac00-\ud7a3]/);
    expect(write).not.toHaveBeenCalled();
  });

  it("flattens nested lists and drops empty entries, keeping order", () => {
    const text = JSON.stringify([
      [{ type: "p", children: [{ text: "a" }] }, null],
      { type: "p", children: [[{ text: "b" }, {}], [[{ text: "c" }]]] },
      {},
      [[{ type: "h1", children: [] }]],
    ]);
    expect(parseJsonDocument(text)).toEqual([
      { type: "p", children: [{ text: "a" }] },
      { type: "p", children: [{ text: "b" }, { text: "c" }] },
      { type: "h1", children: [{ text: "" }] },
    ]);
  });

  const tricky = [
    {
      type: "p",
      children: [{ text: 'brackets ] } [ { and "quotes", commas, \\ a backslash \\' }, { text: 'one " quote, ]}, {' }],
    },
    [{ type: "p", children: [{ text: "in a nested list" }] }, null, []],
    {},
    { type: "table", children: [{ type: "tr", children: [{ type: "td", children: [{ text: "x", bold: true }] }] }] },
    { type: "h1", children: [] },
    { type: "p", uuid: "u-1", children: [{ text: "\u00e9\ud55c \n end" }] },
  ];

  it.each([
    ["entries with brackets, quotes and commas in their texts", JSON.stringify(tricky)],
    ["the same spread over lines", "\uFEFF \n" + JSON.stringify(tricky, null, 2) + "\n\n"],
    ["empty entries only", "[null, {}, [], 0, [[]]]"],
  ])("a long text of %s is read in runs as a short one is read whole", async (_name, text) => {
    if (text === JSON.stringify(tricky)) expect(jsonListRuns(text, 1)).toEqual(tricky.map((e) => JSON.stringify(e)));
    // Cut after every entry: each run is parsed in a task of its own.
    expect(jsonListRuns(text.replace(/^\uFEFF/, ""), 1)?.length).toBeGreaterThan(1);
    expect(await parseJsonDocumentInSlices(text, 1)).toEqual(parseJsonDocument(text));
  });

  it.each([
    ["a list that ends in a comma", '[{"type":"p","children":[{"text":"a"}]},]'],
    ["two commas in a row", '[{"type":"p","children":[{"text":"a"}]},,{"type":"p","children":[{"text":"b"}]}]'],
    ["a list cut off", '[{"type":"p","children":[{"text":"a"}]},{"type":"p","children":[{"te'],
    ["an open string", '[{"type":"p","children":[{"text":"a"}]},{"type":"p","children":[{"text":"a]}]'],
    ["something after the list", '[{"type":"p","children":[{"text":"a"}]},{"type":"p","children":[]}] x'],
    ["two lists", '[{"type":"p","children":[{"text":"a"}]}][{"type":"p","children":[]}]'],
    ["a leaf at the top before a bad entry", '[{"text":"a"},{"type":"p","children":[{"text":"b"}]},"bad"]'],
    ["a leaf at the top", '[{"type":"p","children":[{"text":"b"}]},{"text":"a"}]'],
    ["a bad child", '[{"type":"p","children":[{"text":"b"}]},{"type":"p","children":[{"foo":1}]}]'],
    ["a record", '{"type":"p","children":[{"text":"b"}]}'],
  ])("a long text with %s fails as a short one does", async (_name, text) => {
    const whole = (() => {
      try {
        parseJsonDocument(text);
      } catch (error) {
        return error;
      }
    })();
    expect(whole).toBeInstanceOf(InvalidDocumentError);
    await expect(parseJsonDocumentInSlices(text, 1)).rejects.toEqual(whole);
  });

  it("keeps every member a file holds (url, expires_in, is_loading) and adds no uuid", () => {
    const doc: DocumentNode[] = [
      { type: "p", expires_in: 1700000000000, children: [{ text: "x", url: "https://a.example/", is_loading: false }] },
    ];
    expect(parseJsonDocument(serializeJsonDocument(doc))).toEqual(doc);
  });

  it("reads Markdown for .md and .markdown in any letter case", async () => {
    read.mockResolvedValue("# Title\n\ntext");
    for (const path of ["/ws/a.md", "/ws/a.MARKDOWN"]) {
      expect(await loadDocument(path)).toEqual([
        { type: "h1", children: [{ text: "Title" }] },
        { type: "p", children: [{ text: "text" }] },
      ]);
    }
    read.mockResolvedValue("   \n");
    expect(await loadDocument("/ws/empty.md")).toEqual(EMPTY_DOCUMENT);
  });
});

describe("writing JSON document files", () => {
  const bytes = (text: string) => new TextEncoder().encode(text);

  it("writes the empty document as exactly 39 bytes of compact JSON", async () => {
    await saveDocument("/ws/untitled.json", EMPTY_DOCUMENT);
    const text = write.mock.calls[0][1];
    expect(text).toBe('[{"type":"p","children":[{"text":""}]}]');
    expect(bytes(text).length).toBe(39);
  });

  it("writes Korean and emoji as themselves, escapes quotes and lone surrogates", () => {
    const text = serializeJsonDocument([{ type: "p", children: [{ text: '한글 😀 "q" \\ \n' }, { text: "\uD800" }] }]);
    expect(text).toContain("한글 😀");
    expect(text).toContain('\\"q\\" \\\\ \\n');
    expect(text).toContain("\\ud800");
    expect(text).not.toMatch(/\s(?=[[{"])/);
    expect(bytes(text)[0]).toBe("[".charCodeAt(0));
  });

  it.each([
    ["/ws/a.json", "json"],
    ["/ws/a.txt", "json"],
    ["/ws/a", "json"],
    ["/ws/a.md", "md"],
    ["/ws/a.MARKDOWN", "md"],
  ])("saves %s as %s", async (path, format) => {
    await saveDocument(path, [{ type: "h1", children: [{ text: "T" }] }]);
    const text = write.mock.calls[0][1];
    expect(text.startsWith("[")).toBe(format === "json");
    if (format === "md") expect(text).toBe("# T\n\n");
  });

  it("runs writes of one path one after another", async () => {
    const order: string[] = [];
    let releaseFirst!: () => void;
    write.mockImplementationOnce(async (_path, text) => {
      order.push("start " + text);
      await new Promise<void>((resolve) => (releaseFirst = resolve));
      order.push("end " + text);
    });
    write.mockImplementation(async (_path, text) => {
      order.push("start " + text);
    });
    const first = writeFile("/ws/a.json", "1");
    const second = writeFile("/ws/a.json", "2");
    const other = writeFile("/ws/b.json", "3");
    await other;
    await Promise.resolve();
    expect(order).toEqual(["start 1", "start 3"]);
    releaseFirst();
    await Promise.all([first, second]);
    expect(order).toEqual(["start 1", "start 3", "end 1", "start 2"]);
  });

  it("a failed write does not stop the next one", async () => {
    write.mockRejectedValueOnce("disk full");
    await expect(writeFile("/ws/a.json", "1")).rejects.toBe("disk full");
    await writeFile("/ws/a.json", "2");
    expect(write).toHaveBeenLastCalledWith("/ws/a.json", "2");
  });
});

describe("extensions", () => {
  it.each([
    ["Notes.MD", "md"],
    ["/x/a.b.json", "json"],
    ["/x/.json", ""],
    ["notes.", ""],
    ["README", ""],
    ["C:\\ws\\doc.Markdown", "markdown"],
  ])("%s → %s", (path, ext) => {
    expect(getExtension(path)).toBe(ext);
  });
});
