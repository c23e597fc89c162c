// Saving a document as a Markdown file and loading it again must give the
// same document: node types, leaf texts and bold/italic marks. Marks on
// blanks at the edge of a marked stretch are written outside the markers (a
// Markdown marker cannot stand against a blank), so the comparison takes
// them out of the mark first, and link addresses are not part of a file.
import { describe, expect, it } from "vitest";
import type { DocumentElement, DocumentNode, ElementType, TextLeaf } from "@/documents/types";
import { markdownToDocument } from "./file-conversion";
import { serializeToMarkdownFile, writableRuns } from "./serialize-file";

type Shape = { type: string; children: Shape[] } | { type: string; runs: string[] } | { leaf: string[] };

const isLeaf = (node: DocumentNode): node is TextLeaf => !("children" in node);

function runs(leaves: readonly TextLeaf[]): string[] {
  return writableRuns(leaves).map((run) => (run.bold ? "B" : "") + (run.italic ? "I" : "") + ":" + run.text);
}

/** Types, texts and marks of a document; neighbouring leaves with the same marks count as one. */
function shape(nodes: readonly DocumentNode[]): Shape[] {
  return nodes.map((node) => {
    if (isLeaf(node)) return { leaf: runs([node]) };
    if (node.children.every(isLeaf)) return { type: node.type, runs: runs(node.children as TextLeaf[]) };
    return { type: node.type, children: shape(node.children) };
  });
}

function roundTrip(doc: DocumentNode[]) {
  const saved = serializeToMarkdownFile(doc);
  const reloaded = markdownToDocument(saved);
  return { saved, reloaded, savedAgain: serializeToMarkdownFile(reloaded) };
}

const leaf = (text: string, marks: Partial<Record<"bold" | "italic", true>> = {}): TextLeaf => ({ text, ...marks });
const el = (type: ElementType, ...children: DocumentNode[]): DocumentElement => ({ type, children });
const item = (...children: DocumentNode[]) => el("li", ...children);

describe("a Markdown file read, saved and read again keeps the document", () => {
  // What a writer keeps in a file; the first reading is what the editor holds.
  it.each<[string, string, DocumentNode[]]>([
    [
      "an address with _ & in its path",
      "See https://example.com/a_b?x=1&y=2 now",
      [el("p", leaf("See "), leaf("https://example.com/a_b?x=1&y=2"), leaf(" now"))],
    ],
    [
      "an address with brackets and underscores",
      "https://en.wikipedia.org/wiki/Foo_(bar)_baz",
      [el("p", leaf("https://en.wikipedia.org/wiki/Foo_(bar)_baz"))],
    ],
    [
      "a www. address",
      "go to www.example.com/a_b~c now",
      [el("p", leaf("go to "), leaf("www.example.com/a_b~c"), leaf(" now"))],
    ],
    ["an autolink", "<https://example.com/a_b&c~d>", [el("p", leaf("https://example.com/a_b&c~d"))]],
    [
      "an e-mail address",
      "write to first_last@example.com",
      [el("p", leaf("write to "), leaf("first_last@example.com"))],
    ],
    [
      "italic inside bold",
      "**Note: this is *very* important**",
      [
        el(
          "p",
          leaf("Note: this is ", { bold: true }),
          leaf("very", { bold: true, italic: true }),
          leaf(" important", { bold: true }),
        ),
      ],
    ],
    [
      "bold inside italic",
      "*foo **bar** baz*",
      [
        el(
          "p",
          leaf("foo ", { italic: true }),
          leaf("bar", { bold: true, italic: true }),
          leaf(" baz", { italic: true }),
        ),
      ],
    ],
    [
      "bold inside italic with brackets at the edges",
      "*(**foo**)*",
      [el("p", leaf("(", { italic: true }), leaf("foo", { bold: true, italic: true }), leaf(")", { italic: true }))],
    ],
    [
      "bulleted lists apart by a change of bullet",
      "- a\n- b\n\n* c\n",
      [el("ul", item(el("p", leaf("a"))), item(el("p", leaf("b")))), el("ul", item(el("p", leaf("c"))))],
    ],
    [
      "numbered lists apart by a change of delimiter",
      "1. a\n\n2) b\n",
      [el("ol", item(el("p", leaf("a")))), el("ol", item(el("p", leaf("b"))))],
    ],
    [
      "lists apart by a rule",
      "- a\n\n---\n\n- b\n\n***\n\n- c\n",
      [el("ul", item(el("p", leaf("a")))), el("ul", item(el("p", leaf("b")))), el("ul", item(el("p", leaf("c"))))],
    ],
    [
      "nested lists of one kind",
      "- a\n  - b\n\n  * c\n",
      [el("ul", item(el("p", leaf("a")), el("ul", item(el("p", leaf("b")))), el("ul", item(el("p", leaf("c"))))))],
    ],
    ["an underlined heading of two lines", "Foo\nBar\n---", [el("h2", leaf("Foo\nBar"))]],
    ["a hard line break", "foo  \nbaz", [el("p", leaf("foo\nbaz"))]],
    ["a hard line break by backslash inside bold", "**foo\\\nbaz**", [el("p", leaf("foo\nbaz", { bold: true }))]],
  ])("%s", (_name, markdown, expected) => {
    const read = markdownToDocument(markdown);
    expect(shape(read)).toEqual(shape(expected));
    const { saved, reloaded, savedAgain } = roundTrip(read);
    expect({ saved, doc: shape(reloaded) }).toEqual({ saved, doc: shape(read) });
    expect(savedAgain).toBe(saved);
  });

  it("writes an address without backslashes in it, so saves never add to it", () => {
    const doc = [el("p", leaf("See https://example.com/a_b?x=1&y=2 now"))];
    let saved = serializeToMarkdownFile(doc);
    for (let i = 0; i < 3; i++) saved = serializeToMarkdownFile(markdownToDocument(saved));
    expect(
      markdownToDocument(saved)
        .flatMap((n) => (n as DocumentElement).children.map((c) => (c as TextLeaf).text))
        .join(""),
    ).toBe("See https://example.com/a_b?x=1&y=2 now");
  });
});

// ---------------------------------------------------------------------------
// Property: random documents of every block kind keep themselves.

function generator(seed: number) {
  let state = seed >>> 0;
  const random = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const pieces = [
    "word",
    "a",
    "b",
    " ",
    " ",
    "  ",
    "*",
    "**",
    "_",
    "__",
    "|",
    "#",
    "-",
    "+",
    "=",
    "1.",
    "2)",
    "&",
    "&amp;",
    "\\",
    "`",
    "[",
    "]",
    "(",
    ")",
    "<",
    ">",
    "~",
    "!",
    ":",
    ".",
    ",",
    "가나",
    "😀",
    "\t",
    "'",
    '"',
    "https://example.com/a_b?x=1&y=2",
    "http://e.example/(x)_y~z",
    "www.example.com/~a_b",
    "<https://a.example/p_q&r>",
    "x@y.example",
    "HTTPS://UP.EXAMPLE",
    "wwww.no",
    "ftp://no.example",
  ];
  const text = (lines: boolean) =>
    Array.from({ length: 1 + Math.floor(random() * 4) }, () => (lines && random() < 0.12 ? "\n" : pick(pieces))).join(
      "",
    );
  const leaves = (lines: boolean): TextLeaf[] => {
    const out = Array.from({ length: 1 + Math.floor(random() * 4) }, () => {
      const marks: Partial<Record<"bold" | "italic", true>> = {};
      if (random() < 0.35) marks.bold = true;
      if (random() < 0.35) marks.italic = true;
      return leaf(text(lines), marks);
    });
    // Markdown has no empty or blank-only block.
    if (out.every((l) => l.text.trim() === "")) out.push(leaf("end"));
    return out;
  };
  const list = (depth: number): DocumentElement =>
    el(
      pick(["ul", "ol"]),
      ...Array.from({ length: 1 + Math.floor(random() * 3) }, () =>
        depth < 2 && random() < 0.3 ? item(el("p", ...leaves(true)), list(depth + 1)) : item(el("p", ...leaves(true))),
      ),
    );
  const block = (): DocumentElement => {
    const r = random();
    if (r < 0.35) return el("p", ...leaves(true));
    if (r < 0.5) return el(pick(["h1", "h2", "h3", "h4", "h5"]), ...leaves(true));
    if (r < 0.85) return list(0);
    const width = 1 + Math.floor(random() * 3);
    const row = () => el("tr", ...Array.from({ length: width }, () => el("td", ...leaves(true))));
    return el("table", ...Array.from({ length: 1 + Math.floor(random() * 3) }, row));
  };
  return () => Array.from({ length: 1 + Math.floor(random() * 6) }, block);
}

describe("random documents", () => {
  it("save → reload gives the document, and a second save gives the first", () => {
    const next = generator(Number(process.env.ROUND_TRIP_SEED ?? 20240611));
    for (let round = 0; round < Number(process.env.ROUND_TRIP_ROUNDS ?? 600); round++) {
      const doc = next();
      const { saved, reloaded, savedAgain } = roundTrip(doc);
      expect({ round, saved, doc: shape(reloaded) }).toEqual({ round, saved, doc: shape(doc) });
      expect(savedAgain).toBe(saved);
    }
  }, 300_000);
});
