// The web view styles an element faster once it has styled one of its kind
// (the same tags, classes and attributes in the same places). A document's
// first drawing meets the editor's kinds (headings, marks, lists, tables) all
// at once, for the first time, and styling them made the frame that first
// shows a document stall. Once the page is idle after start, a small document
// that holds each kind is drawn through the editor's own renderers into a box
// outside the page, then styled in the page and taken out again in one task
// (so nothing else ever meets it there), then let go, one step per task.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { createEditor, type Descendant } from "slate";
import { Editable, Slate, withReact } from "slate-react";
import type { DocumentNode } from "@/documents/types";
import { nextTask } from "@/lib/next-task";
import { EditorElement } from "./editor-element";
import { EditorLeaf } from "./editor-leaf";

// Text in the faces that the faces' own warming has matched: a new face would
// take its font matching into this task. Every node its own object, as the
// framework keeps its place by the node.
const marked = () => [
  { text: "Ag " },
  { text: "bold", bold: true },
  { text: " " },
  { text: "italic", italic: true },
  { text: " " },
  { text: "both", bold: true, italic: true },
  { text: " " },
  { text: "underlined", underline: true },
];
const plain = () => [{ text: "Ag" }];

/** One element of every kind the editor draws, with the marks of running text. */
export const WARM_DOCUMENT: DocumentNode[] = [
  { type: "h1", children: plain() },
  { type: "h2", children: plain() },
  { type: "h3", children: plain() },
  { type: "p", children: marked() },
  { type: "p", children: marked() },
  {
    type: "ul",
    children: [
      { type: "li", children: marked() },
      { type: "li", children: plain() },
    ],
  },
  {
    type: "ol",
    children: [
      { type: "li", children: marked() },
      { type: "li", children: plain() },
    ],
  },
  {
    type: "table",
    children: [0, 1].map(() => ({
      type: "tr",
      children: [
        { type: "td", children: plain() },
        { type: "td", children: plain() },
      ],
    })),
  },
  { type: "table-separator", children: [{ text: "" }] },
  { type: "p", children: plain() },
];

/** Draws, styles and lets go of the sample document; resolves once nothing of it is left. */
export async function warmDrawing(): Promise<void> {
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:fixed;left:-10000px;top:0;width:800px;visibility:hidden;pointer-events:none";
  const root = createRoot(box);
  try {
    const editor = withReact(createEditor());
    flushSync(() =>
      root.render(
        <div className="editor-page">
          <Slate editor={editor} initialValue={WARM_DOCUMENT as Descendant[]}>
            <Editable className="editable" readOnly renderElement={EditorElement} renderLeaf={EditorLeaf} />
          </Slate>
        </div>,
      ),
    );
    await nextTask();
    document.body.appendChild(box);
    try {
      // Reading a style styles the page now: what the web view keeps.
      void getComputedStyle(box).color;
    } finally {
      box.remove();
    }
    await nextTask();
  } finally {
    root.unmount();
  }
}
