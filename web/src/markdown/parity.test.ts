// The reader gives, node for node, the documents that the reader built on
// the remark stack gives for the same whole texts.
import { describe, expect, it } from "vitest";
import { koreanText, mixedText, plainText, textWithCodeFence } from "@/testing/fixtures/markdown-texts";
import { parseMarkdownRemark } from "@/testing/fixtures/remark-reader";
import { parseMarkdown } from "./parse";

const SHORT_TEXTS = [
  "| a | b |",
  "| a | b",
  "|a|",
  "| --- | --- |",
  "|:-:|",
  "| |",
  "||",
  "| **a** | b |",
  "**| a | b |**",
  "_| a |_",
  "***| --- |***",
  "\\| a \\| b \\|",
  "**\\| a |**",
  "| a | b |\n| c | d |",
  "| a | b |\n| --- | --- |\n| 1 | 2 |\n",
  "| a | |\n|---|---|",
  "| a | b |\n| --- | --- |\n| 1 |\n| 1 | 2 | 3 |",
  "| `a\\|b` | c \\| d |\n|---|---|",
  "***w***",
  "**a *b* c**",
  "# Title",
  "Title\n---",
  "Foo\nBar\n===",
  "###### six",
  "#no",
  "#",
  "1. x",
  "- a\n- b\n\npara",
  "- [x] done",
  "- [ ] open\n- [X] Done\n- [x]\n- [x]  two blanks\n- [x]\n  next line",
  "* [ ] **bold**",
  "---",
  "```md",
  "   \n  ",
  "```\n| a | b |\n```",
  "```js\nlet a = 1;\n```",
  "```\n\n```",
  "```\na\n\n```",
  "~~~\nunclosed",
  "    code\n\n    more\n\n",
  "a  \nb",
  "a\\\nb",
  "**a**  \nb",
  "a\nb",
  "a \nb",
  "[x](https://e.example/)",
  '[x](<a b> "t")',
  "[x](a&amp;b\\_c)",
  "[x][r]\n\n[r]: https://r.example/",
  "![alt](i.png)",
  "a ![alt](i.png) b",
  "> quoted",
  "> a\nlazy",
  "a `b` <i>",
  "`` a`b ``",
  "[x]: https://e.example/",
  "~~gone~~",
  "~one~",
  "~~~three~~~",
  "a ~b~~ c~",
  "~~a ~b~ c~~",
  "text[^1]\n\n[^1]: the note\n    more",
  "[^1]: unused",
  "[^x]",
  "a\n\n[^n]: note\n\nb[^n]",
  "<div>\n*x*\n</div>",
  "<!-- c -->\n\ntext",
  "<span>a</span> b",
  "See https://example.com/a_b?x=1&y=2 now",
  "https://en.wikipedia.org/wiki/Foo_(bar)_baz",
  "www.example.com/a_b~c.",
  "<https://example.com/a_b&c~d>",
  "first_last@example.com.",
  "mailto:a@b.example xmpp:a@b.example/r",
  "(https://x.example/a)",
  "https://x.example/a)).",
  "*www.example.com*",
  "**Note: this is *very* important**",
  "*foo **bar** baz*",
  "*(**foo**)*",
  "- a\n- b\n\n* c\n",
  "1. a\n\n2) b\n",
  "- a\n\n---\n\n- b",
  "&copy; &amp; &#35; &#x41; &nope;",
  "\\* \\_ \\# \\\\",
  "안녕하세요 **굵게** *기울임* 😀",
  "_a_**b**",
  "a*b*c",
  "a_b_c",
  "  - nested\n    - deeper\n\n  text",
  "1) one\n2) two",
  "3. three",
  "- a\n\n  b\n\n- c",
  "-\n  foo",
  "- ",
  "> - a\n> - b",
  "> [ref]: https://q.example/\n> see [ref]",
  "- a\n\n  > q\n  [^n]: note in a list\n\nx[^n]",
  // Body rows with more cells than the header, read again from their lines:
  // every line ending, and tables after one another.
  "| a | b |\r\n| --- | --- |\r\n| 1 | 2 | 3 |\r\n",
  "| a |\r|---|\r| 1 | 2 |\r\rtext\r",
  "x\n\n| a |\n|---|\n| 1 | 2 |\n\ntext\n\n| c |\n|---|\n| 3 | 4 | 5 |\n| 6 | 7 |",
];

describe("the reader equals the remark reader", () => {
  it.each(SHORT_TEXTS.map((text) => [text]))("%j", (text) => {
    expect(parseMarkdown(text)).toEqual(parseMarkdownRemark(text));
  });

  it.each([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])(
    "a long mixed text, seed %i",
    (seed) => {
      const text = mixedText(seed, 20_000);
      expect(parseMarkdown(text)).toEqual(parseMarkdownRemark(text));
    },
    60_000,
  );

  it.each<[string, string]>([
    ["headings, lists, tables and marks", plainText(30_000)],
    ["with a code fence", textWithCodeFence(30_000)],
    ["Korean", koreanText(30_000)],
  ])(
    "%s",
    (_name, text) => {
      expect(parseMarkdown(text)).toEqual(parseMarkdownRemark(text));
    },
    60_000,
  );
});

// Where the two readers part, the remark reader is the one that strays from
// CommonMark or from what the writer meant.
describe("where the reader differs from the remark reader", () => {
  it.each<[string, string, unknown[]]>([
    [
      // CommonMark classifies characters, not UTF-16 halves: an emoji is
      // punctuation, so these markers can neither open nor close.
      "markers against an emoji and a letter",
      "**😀**a\n\na**😀**",
      [
        { type: "p", children: [{ text: "**😀**a" }] },
        { type: "p", children: [{ text: "a**😀**" }] },
      ],
    ],
    [
      // A backslash at a line end is a hard break, also right after an
      // address; the remark reader made it part of the address.
      "a hard break right after an address",
      "www.example.com\\\nnext",
      [{ type: "p", children: [{ text: "www.example.com", url: "http://www.example.com" }, { text: "\nnext" }] }],
    ],
    [
      // markdown-it reads an indented line right after a link definition as
      // code, where CommonMark continues a paragraph; the text is the same.
      "an indented line right after a link definition",
      "[r]: /u\n    indented *x*",
      [{ type: "p", children: [{ text: "indented *x*" }] }],
    ],
  ])("%s", (_name, text, expected) => {
    expect(parseMarkdown(text)).toEqual(expected);
    expect(parseMarkdownRemark(text)).not.toEqual(expected);
  });
});
