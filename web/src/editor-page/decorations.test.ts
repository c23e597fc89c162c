import { createEditor, Element, Node, Text, type Editor, type Path } from "slate";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import type { DocumentNode } from "@/documents/types";
import { useNormalizerStore } from "@/stores/normalizer";
import {
  decorateEntry,
  getRandomTipDecorations,
  getRevisionDecorations,
  getSelectionDecorations,
  getThreadDividerDecorations,
  RANDOM_TIP_KEYS,
} from "./decorations";
import { useRevisionListStore, type RevisionRecord } from "@/ai/revisions";

function editorWith(children: unknown[], selection: Editor["selection"] = null): Editor {
  const editor = createEditor();
  editor.children = children as Editor["children"];
  editor.selection = selection;
  (editor as unknown as { file_path: string }).file_path = "/ws/a.json";
  return editor;
}
const p = (text: string, extra: Record<string, unknown> = {}) => ({ type: "p", ...extra, children: [{ text }] });
const at = (path: Path, offset: number) => ({ path, offset });
const leafAt = (editor: Editor, path: Path) => Node.get(editor, path);
const offsets = (ranges: { anchor: { offset: number } }[]) => ranges.map((r) => r.anchor.offset);

beforeEach(() => useNormalizerStore.getState().setNormalizer("thread"));
afterEach(() => {
  useNormalizerStore.getState().setNormalizer(null);
  useRevisionListStore.setState({ revisions: [] });
});

/** Dividers by walking from the document's start for each leaf: the rule written out plainly. */
function naiveDividerOffsets(editor: Editor, target: Path): number[] {
  let count = 0;
  let found: number | null = null;
  const walk = (nodes: DocumentNode[], base: Path) => {
    nodes.forEach((node, i) => {
      const path = [...base, i];
      if (found !== null) return;
      if ("children" in node) {
        count += 2;
        walk(node.children, path);
      } else if (path.join() === target.join()) found = count;
      else count += node.text.length;
    });
  };
  walk(editor.children as DocumentNode[], []);
  const text = (Node.get(editor, target) as { text: string }).text;
  const out: number[] = [];
  for (let u = 0; u < text.length; u++) if ((found! + u) % 500 === 0) out.push(u);
  return out;
}

describe("thread dividers", () => {
  it("fall before offsets 498 and 998 of a lone 1,200-character paragraph", () => {
    const editor = editorWith([p("x".repeat(1200))]);
    const ranges = getThreadDividerDecorations(leafAt(editor, [0, 0]), [0, 0], editor);
    expect(offsets(ranges)).toEqual([498, 998]);
    expect(ranges.every((r) => r.divider === true && r.anchor.offset === r.focus.offset)).toBe(true);
  });

  it("are none outside thread mode, and none for an element", () => {
    const editor = editorWith([p("x".repeat(1200))]);
    expect(getThreadDividerDecorations(editor.children[0], [0], editor)).toEqual([]);
    useNormalizerStore.getState().setNormalizer(null);
    expect(getThreadDividerDecorations(leafAt(editor, [0, 0]), [0, 0], editor)).toEqual([]);
  });

  it("agree with a walk from the start for every leaf of a nested document, also after an edit", () => {
    const cell = (t: string) => ({ type: "td", children: [{ text: t }] });
    const doc = [
      p("a".repeat(310)),
      {
        type: "ul",
        children: [{ type: "li", children: [{ text: "b".repeat(250) }, { text: "c".repeat(180), bold: true }] }],
      },
      { type: "table", children: [{ type: "tr", children: [cell("d".repeat(499)), cell("e".repeat(2))] }] },
      p("f".repeat(1500)),
      p(""),
      p("g".repeat(996)),
    ];
    const editor = editorWith(doc);
    const check = () => {
      for (const [node, path] of Node.nodes(editor)) {
        if (!Text.isText(node)) continue;
        expect(offsets(getThreadDividerDecorations(node, path, editor)), path.join()).toEqual(
          naiveDividerOffsets(editor, path),
        );
      }
    };
    check();
    // A new document version (as every edit makes) is counted anew.
    editor.children = [p("h".repeat(7)), ...(editor.children as unknown[])] as Editor["children"];
    check();
  });
});

describe("the hint after the cursor", () => {
  const cases: Array<[string, string, Editor["selection"], boolean]> = [
    ["at the end of a leaf of 4 characters", "abcd", { anchor: at([0, 0], 4), focus: at([0, 0], 4) }, true],
    ["at the end of a leaf of 3 characters", "abc", { anchor: at([0, 0], 3), focus: at([0, 0], 3) }, false],
    ["in the middle of a leaf", "abcd", { anchor: at([0, 0], 2), focus: at([0, 0], 2) }, false],
    ["with a selection that is not collapsed", "abcd", { anchor: at([0, 0], 0), focus: at([0, 0], 4) }, false],
    ["without a selection", "abcd", null, false],
  ];
  it.each(cases)("%s: %s", (_name, text, selection, shown) => {
    const editor = editorWith([p(text)], selection);
    const ranges = getRandomTipDecorations(leafAt(editor, [0, 0]), [0, 0], editor);
    expect(ranges.length).toBe(shown ? 1 : 0);
    if (shown) {
      expect(ranges[0].anchor).toEqual(selection!.anchor);
      expect(ranges[0].focus).toEqual(selection!.anchor);
    }
  });

  it("is only drawn in the leaf the cursor stands in, and draws each of the four hints", () => {
    const editor = editorWith([p("abcd"), p("efgh")], { anchor: at([0, 0], 4), focus: at([0, 0], 4) });
    expect(getRandomTipDecorations(leafAt(editor, [1, 0]), [1, 0], editor)).toEqual([]);
    const tips = [0, 0.3, 0.6, 0.99].map(
      (r) => getRandomTipDecorations(leafAt(editor, [0, 0]), [0, 0], editor, () => r)[0].tip,
    );
    expect(tips).toEqual(RANDOM_TIP_KEYS.map((key) => i18n.t(key)));
    expect(tips[0]).toBe("⌘ + M Insert contents");
  });
});

describe("stored selection", () => {
  const doc = [p("hello"), p("world")];
  it("cuts the stored range to each leaf", () => {
    const editor = editorWith(doc);
    const anchor = at([0, 0], 2);
    const focus = at([1, 0], 3);
    const first = getSelectionDecorations(leafAt(editor, [0, 0]), [0, 0], anchor, focus);
    const second = getSelectionDecorations(leafAt(editor, [1, 0]), [1, 0], anchor, focus);
    expect(first).toEqual([{ anchor: at([0, 0], 2), focus: at([0, 0], 5), selected: true }]);
    expect(second).toEqual([{ anchor: at([1, 0], 0), focus: at([1, 0], 3), selected: true }]);
  });

  it("marks nothing for an element, without a point, or for another document", () => {
    const editor = editorWith(doc);
    const anchor = at([0, 0], 0);
    const focus = at([0, 0], 4);
    expect(getSelectionDecorations(editor.children[0], [0], anchor, focus)).toEqual([]);
    expect(getSelectionDecorations(leafAt(editor, [0, 0]), [0, 0], null, focus)).toEqual([]);
    useNormalizerStore.getState().setNormalizer(null);
    const entry: [Node, Path] = [leafAt(editor, [0, 0]), [0, 0]];
    expect(decorateEntry(editor as never, entry, anchor, focus, "/ws/a.json")).toHaveLength(1);
    expect(decorateEntry(editor as never, entry, anchor, focus, "/ws/other.json")).toEqual([]);
  });
});

describe("revisions", () => {
  const revision = (function_name: string, args: Record<string, unknown>): RevisionRecord => ({
    function_id: "call-1",
    function_name,
    function_arguments: args,
    timestamp: 0,
    file_path: "/ws/a.json",
  });
  const editor = editorWith([p("hello", { uuid: "u1" }), p("plain")]);
  const cases: Array<[string, RevisionRecord, unknown]> = [
    [
      "replace_text",
      revision("replace_text", { node_id: "u1", text: "hi", comment: "shorter" }),
      { replacing_text: { value: "hi", function_id: "call-1", comment: "shorter" } },
    ],
    [
      "add_question",
      revision("add_question", { node_id: "u1", question: "Why?" }),
      { question: { value: "Why?", function_id: "call-1" } },
    ],
    ["remove_text", revision("remove_text", { node_id: "u1" }), null],
  ];
  it.each(cases)("%s over the node's whole text", (_name, record, member) => {
    useRevisionListStore.setState({ revisions: [record] });
    const ranges = getRevisionDecorations(editor.children[0], [0]);
    if (member === null) expect(ranges).toEqual([]);
    else expect(ranges).toEqual([{ anchor: at([0, 0], 0), focus: at([0, 0], 5), ...(member as object) }]);
  });

  it("marks nothing for a node without uuid or without revision", () => {
    useRevisionListStore.setState({ revisions: [revision("replace_text", { node_id: "u1", text: "x" })] });
    expect(getRevisionDecorations(editor.children[1], [1])).toEqual([]);
    expect(Element.isElement(editor.children[1])).toBe(true);
    useRevisionListStore.setState({ revisions: [] });
    expect(getRevisionDecorations(editor.children[0], [0])).toEqual([]);
  });

  it("marks each text leaf of a revised element on its own text path", () => {
    const mixed = editorWith([{ type: "p", uuid: "u1", children: [{ text: "bold", bold: true }, { text: " plain" }] }]);
    useRevisionListStore.setState({ revisions: [revision("add_question", { node_id: "u1", question: "Q" })] });
    expect(getRevisionDecorations(mixed.children[0], [0]).map((r) => [r.anchor, r.focus])).toEqual([
      [at([0, 0], 0), at([0, 0], 4)],
      [at([0, 1], 0), at([0, 1], 6)],
    ]);
  });

  it.each<[string, Array<[string, string, Record<string, unknown>]>, string | null, string | null]>([
    // name, revisions in order (id, tool, arguments), the member shown, the member shown once the first is gone
    [
      "two replacements",
      [
        ["r1", "replace_text", { text: "one" }],
        ["r2", "replace_text", { text: "two" }],
      ],
      "replacing_text:r1",
      "replacing_text:r2",
    ],
    [
      "a question before a replacement",
      [
        ["q1", "add_question", { question: "?" }],
        ["r2", "replace_text", { text: "two" }],
      ],
      "question:q1",
      "replacing_text:r2",
    ],
    [
      "a removal before a replacement",
      [
        ["x1", "remove_text", {}],
        ["r2", "replace_text", { text: "two" }],
      ],
      null,
      "replacing_text:r2",
    ],
    [
      "a replacement before a question",
      [
        ["r1", "replace_text", { text: "one" }],
        ["q2", "add_question", { question: "?" }],
      ],
      "replacing_text:r1",
      "question:q2",
    ],
  ])("with %s, the first revision of the node decides its mark", (_name, list, first, then) => {
    const store = useRevisionListStore.getState();
    store.clearRevisions();
    for (const [id, name, args] of list) store.addRevision(id, name, { node_id: "u1", ...args }, "/ws/a.json");
    const shown = () => {
      const ranges = getRevisionDecorations(editor.children[0], [0], "/ws/a.json");
      expect(ranges.length).toBeLessThanOrEqual(1);
      const [range] = ranges;
      if (!range) return null;
      if (range.replacing_text) return `replacing_text:${range.replacing_text.function_id}`;
      return range.question ? `question:${range.question.function_id}` : "other";
    };
    expect(shown()).toBe(first);
    store.removeRevision(list[0][0]);
    expect(shown()).toBe(then);
  });

  it("shows a revision only in the document it was made for, the first one per node deciding", () => {
    useNormalizerStore.getState().setNormalizer(null);
    const other = editorWith([p("hello", { uuid: "u1" })]);
    (other as unknown as { file_path: string }).file_path = "/ws/b.json";
    useRevisionListStore.setState({
      revisions: [
        revision("add_question", { node_id: "u1", question: "Why?" }),
        {
          ...revision("replace_text", { node_id: "u1", text: "hi", comment: "" }),
          function_id: "b-1",
          file_path: "/ws/b.json",
        },
      ],
    });
    const entry = (e: Editor): [Node, Path] => [e.children[0], [0]];
    expect(decorateEntry(editor as never, entry(editor), null, null, null)).toEqual([
      { anchor: at([0, 0], 0), focus: at([0, 0], 5), question: { value: "Why?", function_id: "call-1" } },
    ]);
    expect(decorateEntry(other as never, entry(other), null, null, null)).toEqual([
      { anchor: at([0, 0], 0), focus: at([0, 0], 5), replacing_text: { value: "hi", function_id: "b-1", comment: "" } },
    ]);
  });
});
