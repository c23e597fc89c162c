import type { Descendant } from "slate";
import { describe, expect, it } from "vitest";
import { fragmentHtml, fragmentText } from "./copy-fragment";

const nodes = (value: unknown) => value as Descendant[];
const cell = (text: string) => ({ type: "td", children: [{ text }] });

describe("the clipboard's text and HTML of document nodes", () => {
  const CASES: Array<[string, unknown, string, string]> = [
    [
      "marks, escaped, and a line break",
      [
        {
          type: "p",
          children: [{ text: "a<b" }, { text: "bold", bold: true, italic: true }, { text: "x\ny", underline: true }],
        },
      ],
      "a<bboldx\ny",
      "<p>a&lt;b<strong><em>bold</em></strong><u>x<br>y</u></p>",
    ],
    [
      "a table: a line per row, its cells split by tabs",
      [
        {
          type: "table",
          children: [
            { type: "tr", children: [cell("a"), cell("b")] },
            { type: "tr", children: [cell('"c"'), cell("")] },
          ],
        },
        { type: "table-separator", children: [{ text: "" }] },
      ],
      'a\tb\n"c"\t',
      "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>&quot;c&quot;</td><td></td></tr></tbody></table><hr>",
    ],
    [
      "nested lists and headings",
      [
        { type: "h2", children: [{ text: "T" }] },
        {
          type: "ol",
          children: [
            { type: "li", children: [{ text: "one" }] },
            { type: "li", children: [{ text: "two" }] },
          ],
        },
        { type: "container", children: [{ type: "p", children: [{ text: "in" }] }] },
      ],
      "T\none\ntwo\nin",
      "<h2>T</h2><ol><li>one</li><li>two</li></ol><div><p>in</p></div>",
    ],
  ];
  it.each(CASES)("%s", (_, value, text, html) => {
    expect(fragmentText(nodes(value))).toBe(text);
    expect(fragmentHtml(nodes(value))).toBe(html);
  });
});
