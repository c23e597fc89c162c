// Pipe rows that stand alone on a line: a streamed line never carries the
// delimiter row that the table syntax needs, so these are read by hand.
import type { DocumentElement } from "@/documents/types";

const SEPARATOR = /^\|[\s\-|:]+\|?$/;

export function isTableSeparator(line: string): boolean {
  return SEPARATOR.test(line.trim());
}

export function isTableRow(line: string): boolean {
  const text = line.trim();
  if (!text.startsWith("|") || text.length < 3) return false;
  if (SEPARATOR.test(text)) return false;
  let bars = 0;
  for (const ch of text) if (ch === "|") bars++;
  return bars >= 2;
}

export function tableRowToTable(line: string): DocumentElement {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|")) text = text.slice(0, -1);
  const cells: DocumentElement[] = text
    .trim()
    .split("|")
    .map((cell) => ({ type: "td", children: [{ text: cell.trim() }] }));
  return { type: "table", children: [{ type: "tr", children: cells }] };
}

export function createTableSeparator(): DocumentElement {
  return { type: "table-separator", children: [{ text: "" }] };
}
