import { describe, expect, it } from "vitest";
import { parseMarkdown, parseMarkdownWhole, splitSections } from "./parse";

// A long text of many sections; `body` is what follows each heading.
function longText(body: (i: number) => string): string {
  let text = "";
  for (let i = 0; text.length < 40_000; i++) text += `## Section ${i}\n\n${body(i)}\n\n`;
  return text;
}

describe("long Markdown texts are read in sections with the same result", () => {
  const bodies: [string, (i: number) => string][] = [
    ["paragraphs and marks", (i) => `Some **bold ${i}** and *italic* text with a [link](https://example.com/${i}).`],
    ["nested lists across blank lines", (i) => `- one ${i}\n\n  still one\n- two\n  - nested\n\n1. first\n1. second`],
    ["block quotes and lazy lines", (i) => `> quoted ${i}\nlazy continuation\n\n> another`],
    ["tables", (i) => `| a | b |\n| --- | --- |\n| ${i} | x |`],
    ["headings of every level", (i) => `# one ${i}\n\n###### six\n\n#no heading\n\n#`],
    ["a list ended by the heading", (i) => `- item ${i}\n- item\n`],
    ["setext headings and breaks", (i) => `Title ${i}\n===\n\n---\n\ntext`],
  ];
  it.each(bodies)("%s", (_name, body) => {
    const text = longText(body);
    expect(splitSections(text).length).toBeGreaterThan(1);
    expect(splitSections(text).join("")).toBe(text);
    expect(parseMarkdown(text)).toEqual(parseMarkdownWhole(text));
  }, 60_000);

  const spanning: [string, string][] = [
    ["a code fence", "```\n\n## not a heading\n```"],
    ["a tilde fence", "~~~md\n\n# not a heading\n~~~"],
    ["an HTML comment", "<!--\n\n## hidden\n-->"],
    ["a pre block", "<pre>\n\n# kept\n</pre>"],
    ["a link definition", "[ref]: https://example.com\n\nSee [the ref][ref]."],
    ["a footnote definition", "Text[^1].\n\n[^1]: the note"],
  ];
  it.each(spanning)("%s keeps the text whole", (_name, construct) => {
    const text = longText((i) => `text ${i}`) + construct + "\n\n" + longText((i) => `more ${i}`);
    expect(splitSections(text)).toEqual([text]);
  });

  it("short texts are never split", () => {
    expect(splitSections("# a\n\ntext\n\n# b\n\ntext")).toHaveLength(1);
  });
});
