import { describe, expect, it } from "vitest";
import { EMPTY_DOCUMENT } from "@/documents/constants";
import type { DocumentElement, DocumentNode, ElementType, TextLeaf } from "@/documents/types";
import { markdownToDocument } from "./file-conversion";
import { collectNodeTypes, parseMarkdown, parseMarkdownBlock } from "./parse";
import { serializeMaskedToMarkdown, serializeNodeToMarkdown, serializeToMarkdown } from "./serialize";
import { serializeToMarkdownFile, writableRuns } from "./serialize-file";
import { isTableRow, isTableSeparator } from "./table-rows";

const leaf = (text: string, marks: Record<string, unknown> = {}) => ({ text, ...marks });
const el = (type: ElementType, ...children: DocumentNode[]): DocumentElement => ({ type, children });
const row = (...cells: string[]) => el("tr", ...cells.map((c) => el("td", leaf(c))));
const SEP = el("table-separator", leaf(""));

describe("parseMarkdown", () => {
  it.each<[string, string, DocumentNode[]]>([
    ["a pipe row", "| a | b |", [el("table", row("a", "b"))]],
    ["a pipe row without its closing bar", "| a | b", [el("table", row("a", "b"))]],
    ["a one-cell row", "|a|", [el("table", row("a"))]],
    ["a delimiter row", "| --- | --- |", [SEP]],
    ["an aligned delimiter", "|:-:|", [SEP]],
    ["a blank cell", "| |", [SEP]],
    ["two bars", "||", [SEP]],
    [
      "a row with marks is a paragraph",
      "| **a** | b |",
      [el("p", leaf("| "), leaf("a", { bold: true }), leaf(" | b |"))],
    ],
    ["a bold pipe row", "**| a | b |**", [el("table", row("a", "b"))]],
    ["an italic pipe row", "_| a |_", [el("table", row("a"))]],
    ["a bold and italic delimiter row", "***| --- |***", [SEP]],
    ["an escaped pipe row stays a paragraph", "\\| a \\| b \\|", [el("p", leaf("| a | b |"))]],
    ["an escaped bold pipe row stays a paragraph", "**\\| a |**", [el("p", leaf("| a |", { bold: true }))]],
    ["two rows without a delimiter", "| a | b |\n| c | d |", [el("table", row("a", "b", "", "c", "d"))]],
    [
      "a table of the table syntax",
      "| a | b |\n| --- | --- |\n| 1 | 2 |\n",
      [el("table", row("a", "b"), row("1", "2"))],
    ],
    ["an empty table cell", "| a | |\n|---|---|", [el("table", row("a", ""))]],
    ["bold and italic", "***w***", [el("p", leaf("w", { bold: true, italic: true }))]],
    [
      "emphasis inside strong",
      "**a *b* c**",
      [el("p", leaf("a ", { bold: true }), leaf("b", { bold: true, italic: true }), leaf(" c", { bold: true }))],
    ],
    ["a heading", "# Title", [el("h1", leaf("Title"))]],
    ["an underlined heading", "Title\n---", [el("h2", leaf("Title"))]],
    ["a sixth-level heading keeps its line as the lowest level", "###### six", [el("h5", leaf("six"))]],
    ["an ordered item", "1. x", [el("ol", el("li", el("p", leaf("x"))))]],
    [
      "a list then a paragraph",
      "- a\n- b\n\npara",
      [el("ul", el("li", el("p", leaf("a"))), el("li", el("p", leaf("b")))), el("p", leaf("para"))],
    ],
    ["a task item loses its checkbox", "- [x] done", [el("ul", el("li", el("p", leaf("done"))))]],
    ["a rule", "---", []],
    ["a code fence alone", "```md", []],
    ["blanks", "   \n  ", []],
    ["a code block that is a pipe row", "```\n| a | b |\n```", [el("table", row("a", "b"))]],
    ["a code block", "```js\nlet a = 1;\n```", [el("p", leaf("let a = 1;"))]],
    ["a hard break is a line break in the text", "a  \nb", [el("p", leaf("a\nb"))]],
    ["a hard break by backslash", "a\\\nb", [el("p", leaf("a\nb"))]],
    ["a hard break between marked words", "**a**  \nb", [el("p", leaf("a", { bold: true }), leaf("\nb"))]],
    ["a soft break", "a\nb", [el("p", leaf("a\nb"))]],
    ["a link", "[x](https://e.example/)", [el("p", leaf("x", { url: "https://e.example/" }))]],
    ["an image alone", "![alt](i.png)", [el("p", leaf(""))]],
    ["a quote loses its marker", "> quoted", [el("p", leaf("quoted"))]],
    ["inline code and html", "a `b` <i>", [el("p", leaf("a "), leaf("b"), leaf(" "), leaf("<i>"))]],
    ["a reference definition", "[x]: https://e.example/", []],
    ["strikethrough keeps its text", "~~gone~~", [el("p", leaf("gone"))]],
  ])("%s", (_name, markdown, expected) => {
    expect(parseMarkdown(markdown)).toEqual(expected);
  });

  it("lists node types parent first", () => {
    expect(collectNodeTypes(parseMarkdown("- a\n\n| x |"))).toEqual(["ul", "li", "p", "table", "tr", "td"]);
  });
});

describe("parseMarkdownBlock", () => {
  it.each<[string, DocumentElement | null]>([
    ["# word", el("h1", leaf("word"))],
    ["## two", el("h2", leaf("two"))],
    ["1. word", el("ol", el("li", el("p", leaf("word"))))],
    ["- word", el("ul", el("li", el("p", leaf("word"))))],
    ["plain text", el("p", leaf("plain text"))],
    ["| a | b |", el("table", row("a", "b"))],
    ["|---|---|", SEP],
    ["---", null],
    ["```md", null],
    ["    ", null],
    ["[x]: https://e.example/", null],
  ])("%j", (line, expected) => {
    expect(parseMarkdownBlock(line)).toEqual(expected);
  });

  it("puts a non-zero expires_in on the element only", () => {
    expect(parseMarkdownBlock("| a |", { expires_in: 1234 })).toEqual({ ...el("table", row("a")), expires_in: 1234 });
    expect(parseMarkdownBlock("a", { expires_in: 0 })).toEqual(el("p", leaf("a")));
  });
});

describe("serializeToMarkdown (text unchanged)", () => {
  it.each<[string, DocumentNode[] | null | undefined, string]>([
    ["nothing", undefined, ""],
    ["an empty list", [], ""],
    ["the empty document", [...EMPTY_DOCUMENT], "\n\n"],
    ["a paragraph written unescaped", [el("p", leaf("# not *escaped* | x"))], "# not *escaped* | x\n\n"],
    ["headings", [el("h1", leaf("a")), el("h5", leaf("e"))], "# a\n\n##### e\n\n"],
    [
      "marks",
      [el("p", leaf("b", { bold: true }), leaf("i", { italic: true }), leaf("bi", { bold: true, italic: true }))],
      "**b***i****bi***\n\n",
    ],
    ["an empty marked leaf", [el("p", leaf("", { bold: true }))], "\n\n"],
    ["a bulleted list", [el("ul", el("li", leaf("a")), el("li", leaf("b")))], "- a\n- b\n\n"],
    ["a numbered list", [el("ol", el("li", leaf("a")), el("li", leaf("b")))], "1. a\n1. b\n\n"],
    ["items holding paragraphs", [el("ul", el("li", el("p", leaf("a"))))], "- a\n\n\n\n"],
    ["a table", [el("table", row("a", "b"), row("1", "2"))], "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n"],
    ["a table without rows", [el("table")], "\n"],
    ["a separator", [SEP], ""],
    ["a container", [el("container", el("p", leaf("x")))], "x\n\n"],
  ])("%s", (_name, nodes, expected) => {
    expect(serializeToMarkdown(nodes)).toBe(expected);
  });

  it("numbers an item outside a list", () => {
    expect(serializeNodeToMarkdown(el("li", leaf("x")))).toBe("1. x\n");
  });

  it("reads back what it writes for tables, lists and marks", () => {
    const doc = [
      el("table", row("a", "b"), row("1", "2")),
      el("ul", el("li", el("p", leaf("x"))), el("li", el("p", leaf("y")))),
      el("ol", el("li", el("p", leaf("z")))),
      el("p", leaf("w", { bold: true, italic: true })),
      el("p", leaf("after")),
    ];
    expect(parseMarkdown(serializeToMarkdown(doc))).toEqual(doc);
  });
});

describe("serializeMaskedToMarkdown", () => {
  it("writes one * per UTF-16 unit of masked text, without its marks, and leaves the input alone", () => {
    const doc = [
      el("p", leaf("keep "), leaf("hello", { masked: true, bold: true }), leaf("😀가", { masked: true, italic: true })),
    ];
    const before = JSON.stringify(doc);
    expect(serializeMaskedToMarkdown(doc)).toBe("keep " + "*".repeat(5) + "*".repeat(3) + "\n\n");
    expect(JSON.stringify(doc)).toBe(before);
  });

  it.each([[[]], [null]])("gives the empty text for %j", (nodes) => {
    expect(serializeMaskedToMarkdown(nodes as never)).toBe("");
  });
});

describe("serializeToMarkdownFile (saved files keep their text)", () => {
  const corpus: Array<[string, DocumentNode[]]> = [
    ["headings 1 to 5", ([1, 2, 3, 4, 5] as const).map((n) => el(`h${n}`, leaf(`Heading ${n} # `)))],
    [
      "a star, a bar, a rule and an entity in text",
      [el("p", leaf("a * b | c --- &copy; d_e_f `g` [h](i) <j> ~k~ \\"))],
    ],
    [
      "lines that look like syntax",
      [
        el("p", leaf("# h")),
        el("p", leaf("---")),
        el("p", leaf("- item")),
        el("p", leaf("1. one")),
        el("p", leaf("> q")),
        el("p", leaf("+ x")),
        el("p", leaf("===")),
      ],
    ],
    ["a text that is a pipe row", [el("p", leaf("| a | b |")), el("p", leaf("|---|"))]],
    [
      "bold and italic with blanks at the edges",
      [el("p", leaf("x"), leaf(" bold ", { bold: true }), leaf("y"), leaf("  it ", { italic: true }), leaf("z"))],
    ],
    ["bold italic", [el("p", leaf("both", { bold: true, italic: true }), leaf(" then plain"))]],
    ["marks inside words", [el("p", leaf("foo"), leaf("bar", { bold: true }), leaf("baz"))]],
    ["blank-only marked text", [el("p", leaf("a"), leaf("   ", { bold: true }), leaf("b"))]],
    ["leading and trailing blanks", [el("p", leaf("    code-like"), leaf(" ")), el("p", leaf("\tx  "))]],
    ["line breaks in a paragraph", [el("p", leaf("one\ntwo\n\nthree\n"))]],
    ["Korean and emoji", [el("p", leaf("안녕하세요 😀 "), leaf("굵게", { bold: true }))]],
    ["a table", [el("table", row("h | 1", "h*2"), row("a", "b"), row("", "c"))]],
    [
      "nested lists",
      [
        el(
          "ul",
          el("li", el("p", leaf("a")), el("ul", el("li", el("p", leaf("a1"))), el("li", el("p", leaf("a2"))))),
          el("li", el("p", leaf("b")), el("ol", el("li", el("p", leaf("b1"))))),
        ),
        el("p", leaf("after the list")),
      ],
    ],
    ["items holding leaves", [el("ol", el("li", leaf("one")), el("li", leaf("two ")))]],
    ["a list after a table", [el("table", row("a")), el("ul", el("li", leaf("x")))]],
  ];

  it.each(corpus)("%s: writer(load(writer(d))) = writer(d) and the text is kept", (_name, doc) => {
    const written = serializeToMarkdownFile(doc);
    const reloaded = markdownToDocument(written);
    expect(serializeToMarkdownFile(reloaded)).toBe(written);
    expect(blockTexts(reloaded)).toEqual(blockTexts(doc));
  });

  it("saves a sixth-level heading read from a file as a heading", () => {
    const written = serializeToMarkdownFile(markdownToDocument("###### six\n\nnext"));
    expect(written).toBe("##### six\n\nnext\n\n");
  });

  it("writes a block of an unknown type that holds text as a paragraph, keeping its line", () => {
    const foreign = (type: string, ...children: DocumentNode[]) => ({ type, children }) as unknown as DocumentElement;
    const written = serializeToMarkdownFile([
      foreign("h6", leaf("a")),
      foreign("x-unknown", leaf("b")),
      el("p", leaf("c")),
    ]);
    expect(blockTexts(markdownToDocument(written))).toEqual(["a", "b", "c"]);
  });

  it("writes the empty document so that it reloads as the empty document", () => {
    expect(markdownToDocument(serializeToMarkdownFile([...EMPTY_DOCUMENT]))).toEqual(EMPTY_DOCUMENT);
  });

  // A fixed seed: the same paragraphs on every run, and a size that runs in
  // a fraction of a second; the limit is generous for a loaded machine.
  it("keeps text and marks of random paragraphs", () => {
    const alphabet = [
      "a",
      "b",
      " ",
      "*",
      "_",
      "|",
      "#",
      "-",
      "1",
      ".",
      "&",
      "\\",
      "`",
      "[",
      "]",
      "<",
      "가",
      "😀",
      "\n",
      "\t",
      "!",
      "(",
      ")",
    ];
    let seed = 42;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let round = 0; round < 600; round++) {
      const leaves = Array.from({ length: 1 + Math.floor(random() * 4) }, () => {
        const text = Array.from(
          { length: 1 + Math.floor(random() * 6) },
          () => alphabet[Math.floor(random() * alphabet.length)],
        ).join("");
        const marks: Record<string, true> = {};
        if (random() < 0.3) marks.bold = true;
        if (random() < 0.3) marks.italic = true;
        return leaf(text, marks);
      });
      const doc = [el("p", ...leaves)];
      const written = serializeToMarkdownFile(doc);
      const reloaded = markdownToDocument(written);
      const text = leaves.map((l) => l.text).join("");
      // An all-blank paragraph cannot be written as Markdown; every other text survives.
      if (text.trim() === "") continue;
      const back =
        reloaded.length === 1 && "children" in reloaded[0]
          ? writableRuns(reloaded[0].children as TextLeaf[])
          : reloaded;
      expect({ written, runs: back }).toEqual({ written, runs: writableRuns(leaves) });
      expect(serializeToMarkdownFile(reloaded)).toBe(written);
    }
  }, 30_000);
});

function blockTexts(nodes: readonly DocumentNode[]): string[] {
  const out: string[] = [];
  const visit = (list: readonly DocumentNode[]) => {
    for (const node of list) {
      if (!("children" in node)) continue;
      if (node.children.every((child) => !("children" in child))) {
        out.push(node.children.map((child) => (child as { text: string }).text).join(""));
      } else visit(node.children);
    }
  };
  visit(nodes);
  return out;
}

describe("pipe-row rules", () => {
  it.each([
    ["| a |", true, false],
    ["|a|", true, false],
    ["| a", false, false],
    ["a | b |", false, false],
    ["||", false, true],
    ["| :--- | ---: |", false, true],
    ["  | x | y |  ", true, false],
  ])("%j: row %s, separator %s", (line, rowExpected, separatorExpected) => {
    expect(isTableRow(line)).toBe(rowExpected);
    expect(isTableSeparator(line)).toBe(separatorExpected);
  });
});
