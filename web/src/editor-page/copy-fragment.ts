// Copying (and cutting) a selection that runs through parts of a long document
// that are not drawn: the framework would take the clipboard's text and HTML
// from the page, which holds only empty blocks there, so both are written from
// the document itself instead (the framework's own fragment record is kept).
import type { ClipboardEvent } from "react";
import { Editor, Element, Range, Text, type Descendant } from "slate";
import { ReactEditor } from "slate-react";
import type { ChunkView } from "./visible-chunks";

const escapeHtml = (text: string) =>
  text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]!);

// Element types written as the HTML element of the same name (a table and a separator have their own; any other is a div).
const SAME_NAME = new Set(["h1", "h2", "h3", "h4", "h5", "p", "ol", "ul", "li", "tr", "td"]);

function leafHtml(leaf: Text & { bold?: boolean; italic?: boolean; underline?: boolean }): string {
  let html = escapeHtml(leaf.text).replace(/\n/g, "<br>");
  if (leaf.underline) html = `<u>${html}</u>`;
  if (leaf.italic) html = `<em>${html}</em>`;
  if (leaf.bold) html = `<strong>${html}</strong>`;
  return html;
}

/** The HTML of document nodes: their blocks, lists, tables and marks. */
export function fragmentHtml(nodes: readonly Descendant[]): string {
  return nodes
    .map((node) => {
      if (Text.isText(node)) return leafHtml(node);
      const inner = fragmentHtml(node.children);
      const type = (node as { type?: string }).type ?? "";
      if (type === "table") return `<table><tbody>${inner}</tbody></table>`;
      if (type === "table-separator") return "<hr>";
      const tag = SAME_NAME.has(type) ? type : "div";
      return `<${tag}>${inner}</${tag}>`;
    })
    .join("");
}

/** The plain text of document nodes: a line per block, a row's cells split by tabs. */
export function fragmentText(nodes: readonly Descendant[]): string {
  const lines: string[] = [];
  const walk = (list: readonly Descendant[]) => {
    for (const node of list) {
      if (!Element.isElement(node)) continue;
      const type = (node as { type?: string }).type;
      if (type === "table-separator") continue;
      if (type === "tr") {
        lines.push(node.children.map((cell) => (Element.isElement(cell) ? textOf(cell.children) : "")).join("\t"));
      } else if (node.children.every(Text.isText)) {
        lines.push(textOf(node.children));
      } else {
        walk(node.children);
      }
    }
  };
  walk(nodes);
  return lines.join("\n");
}

const textOf = (nodes: readonly Descendant[]): string =>
  nodes.map((n) => (Text.isText(n) ? n.text : textOf(n.children))).join("");

/**
 * The editable's copy and cut: when the selection runs through a block that is
 * not drawn, the clipboard gets the whole selection from the document (and a
 * cut removes it); otherwise the framework's own handling goes on.
 */
export function copyAcrossUndrawn(editor: Editor, view: ChunkView, event: ClipboardEvent, cut: boolean): void {
  const { selection } = editor;
  if (!selection || Range.isCollapsed(selection) || !view.watching) return;
  const [start, end] = Range.edges(selection);
  if (!view.undrawnWithin(start.path[0]!, end.path[0]!)) return;
  event.preventDefault();
  const data = event.clipboardData;
  ReactEditor.setFragmentData(editor, data, cut ? "cut" : "copy");
  const fragment = editor.getFragment();
  data.setData("text/plain", fragmentText(fragment));
  data.setData("text/html", fragmentHtml(fragment));
  if (cut) Editor.deleteFragment(editor);
}
