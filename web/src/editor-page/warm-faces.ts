// The web view matches fonts the first time it draws text in a face (a size,
// weight and style of the interface's font list), once for every family of the
// list: on a machine that lacks most of those families that takes 15–20 ms a
// face. A document's first drawing needs faces the start page does not use
// (headings, bold and italic, the smaller text of tables, badges and hints),
// and matching them all made the frame that first shows a document stall.
// Once the page is idle after start, each of those faces is drawn once, out of
// sight, one face per task, and taken away again; the web view keeps what it
// matched.
import { nextTask } from "@/lib/next-task";
import { markdownToDocument } from "@/markdown/file-conversion";
import { startMarkdownWorker } from "@/markdown/off-thread";
import { ELEMENT_CLASSES } from "./editor-element";
import { warmDrawing } from "./warm-drawing";

export type Face = { className: string; bold?: boolean; italic?: boolean };

const marked = (className: string): Face[] =>
  [false, true].flatMap((bold) => [false, true].map((italic) => ({ className, bold, italic })));

/** The faces the editor page draws text in, besides the page's own. */
export const EDITOR_FACES: readonly Face[] = [
  ...marked(ELEMENT_CLASSES.p[0]),
  { className: ELEMENT_CLASSES.h1[0] },
  { className: ELEMENT_CLASSES.h2[0] },
  { className: ELEMENT_CLASSES.h3[0] },
  // Table cells and the command palette's description.
  { className: "text-sm" },
  // The hint after the caret.
  { className: "text-xs" },
  // The content badges.
  { className: "text-xs font-medium" },
  // The command palette's title.
  { className: "text-lg font-semibold" },
];

// Latin and Hangul: Korean text, the interface's or a writer's, is drawn from a
// fallback font that is matched for each face too.
const SAMPLE = "Ag 가";

/** Draws each face once out of sight, a face per task; resolves once nothing of it is left in the page. */
export async function warmFaces(faces: readonly Face[] = EDITOR_FACES): Promise<void> {
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none";
  document.body.appendChild(box);
  try {
    for (const face of faces) {
      const line = document.createElement("div");
      line.className = face.className;
      // As a strong or em in that block would.
      if (face.bold) line.style.fontWeight = "bolder";
      if (face.italic) line.style.fontStyle = "italic";
      line.textContent = SAMPLE;
      box.replaceChildren(line);
      // Laying the line out matches its fonts now, in this task.
      line.getBoundingClientRect();
      await nextTask();
    }
  } finally {
    box.remove();
  }
}

// Every kind of block and mark the Markdown reader makes.
const WARM_MARKDOWN = [
  "# Ag",
  "## Ag",
  "### Ag",
  "Ag *italic* **bold** ***both*** `code` [link](https://example.com) and more text.",
  "- one\n- **two**\n- three",
  "1. one\n2. two",
  "| a | b |\n| --- | --- |\n| 1 | 2 |",
  "> quote",
].join("\n\n");

/**
 * Reads a short Markdown text a few times, a reading per task: the first
 * reading of a short Markdown document (which is read on the page) then runs
 * the reader's code compiled already.
 */
export async function warmMarkdownReading(times = 4): Promise<void> {
  for (let i = 0; i < times; i++) {
    markdownToDocument(WARM_MARKDOWN);
    await nextTask();
  }
}

// After the page has loaded, the start's own work (the session, the workspace's
// listing, the update check) goes first.
const AFTER_LOAD_MS = 1000;

/**
 * Warms the editor page's faces, the drawing of its elements and the reading
 * of Markdown, then starts the Markdown worker, once, a while after the page
 * has loaded.
 */
export function warmEditorAfterStart(): void {
  const warm = () =>
    warmFaces()
      .then(warmDrawing)
      .then(() => warmMarkdownReading())
      .then(startMarkdownWorker)
      .catch((error: unknown) => console.warn("[warm] the editor's drawing was not warmed:", error));
  const later = () => setTimeout(() => void warm(), AFTER_LOAD_MS);
  if (document.readyState === "complete") later();
  else addEventListener("load", later, { once: true });
}
