// Long Markdown texts for the reader's benchmarks and its parity test.
const SENTENCE_EN = "The quick brown fox jumps over the lazy dog, and 다람쥐 헌 쳇바퀴에 타고파.";
const SENTENCE_KO = "다람쥐 헌 쳇바퀴에 타고파, 키스의 고유조건은 입술끼리 만나야 하고 특별한 기술은 필요치 않다.";

function section(i: number, sentence: string): string {
  return (
    `## Section ${i}\n\n${sentence} **bold ${i}** and *italic* text with a [link](https://example.com/${i}).\n\n` +
    `- item one\n- item two\n  - nested\n\n1. first\n1. second\n\n| a | b |\n| --- | --- |\n| ${i} | ${sentence} |\n\n`
  );
}

function build(size: number, part: (i: number) => string): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const text = part(i);
    parts.push(text);
    length += text.length;
  }
  return parts.join("");
}

/** About `size` characters of headings, lists, tables, links and marks. */
export function plainText(size = 1_000_000): string {
  return build(size, (i) => section(i, SENTENCE_EN));
}

/** The same with one fenced code block in the middle. */
export function textWithCodeFence(size = 1_000_000): string {
  const half = plainText(size / 2);
  return half + "```ts\nconst a = 1;\n\n## not a heading\n```\n\n" + half;
}

/** Korean prose of the same shapes. */
export function koreanText(size = 1_000_000): string {
  return build(size, (i) => section(i, SENTENCE_KO).replace("Section", "절").replace("item one", "항목 하나"));
}

/** A long text that mixes every construct the reader handles, driven by a seed. */
export function mixedText(seed: number, size = 60_000): string {
  let state = seed >>> 0;
  const random = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const words = [
    "alpha",
    "**bold**",
    "*it*",
    "_u_",
    "`code`",
    "<b>x</b>",
    "[l](https://e.example/a_b)",
    "https://x.example/p?q=1&r=2",
    "www.example.com",
    "a@b.example",
    "~~del~~",
    "~one~",
    "&amp;",
    "&#44;",
    "\\*",
    "한국어",
    "😀",
    "[^n1]",
    "[ref]",
    "![img](i.png)",
    "a_b_c",
    "***both***",
  ];
  const line = () => Array.from({ length: 3 + Math.floor(random() * 8) }, () => pick(words)).join(" ");
  const blocks: Array<() => string> = [
    () => line(),
    () => `${pick(["#", "##", "###", "####", "#####", "######"])} ${line()}`,
    () => `${line()}\n${pick(["===", "---"])}`,
    () => `- ${line()}\n- ${line()}\n  - ${line()}\n\n  ${line()}\n* ${line()}`,
    () => `1. ${line()}\n2. ${line()}\n\n3) ${line()}`,
    () => `> ${line()}\n> - ${line()}\nlazy ${line()}`,
    () => `| a | b |\n| :-- | --: |\n| ${pick(words)} | ${pick(words)} |\n| c \\| d | e |`,
    () => "```" + pick(["", "js", "md"]) + `\n${line()}\n\n# in code\n` + "```",
    () => `    indented ${line()}\n    more`,
    () => `<div>\n${line()}\n</div>`,
    () => `<!-- ${line()} -->`,
    () => `[ref]: https://ref.example/${pick(["a", "b_c"])} "title"\n`,
    () => `[^n1]: ${line()}\n    ${line()}`,
    () => `- [x] ${line()}\n- [ ] ${line()}`,
    () => `${line()}  \n${line()} end\\\n${line()}`,
    () => `| ${pick(words)} | ${pick(words)} |`,
    () => `**| a | b |**`,
    () => "---",
    () => `- ${line()}\n\n  > ${line()}\n  [^n1]: ${line()}`,
    () => `> [ref]: https://quoted.example/\n> ${line()} [ref]`,
  ];
  return build(size, () => pick(blocks)() + pick(["\n\n", "\n", "\n\n\n"]));
}
