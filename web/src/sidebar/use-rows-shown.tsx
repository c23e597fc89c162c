// A long level of the tree is drawn where the sidebar shows it: its first rows
// at once, and the others in pages of rows as the sidebar's view comes near
// them (within one sidebar's height), wherever that is: a move of the view to
// the level's end draws the pages there, not every row above them. A run of
// pages not drawn yet is kept in place by one empty row of its height. Drawn
// pages stay drawn, so rows keep their state, and a later listing of the same
// folder draws as many pages at once. The keyboard asks a run for its first or
// last page (`drawRowsNextTo`), so that the arrows never step over a row.
import { useCallback, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";

/** Rows of one level drawn at once. */
export const FIRST_ROWS = 60;
/** Rows of a page: what the view's coming near draws at a time, at the least. */
export const PAGE_ROWS = 20;
/** A row and the menu's gap below it, px: the height the rows not drawn yet stand in with. */
export const ROW_PITCH = 36;
/** How near the sidebar's view the rows not drawn yet are drawn. */
export const ROWS_MARGIN = "100% 0px";

/** Every empty row that stands in for rows not drawn carries this attribute. */
export const REST_ATTRIBUTE = "data-rows-rest";
const DRAW_EVENT = "tree-rows-draw";

const FIRST_PAGES = Math.ceil(FIRST_ROWS / PAGE_ROWS);
const firstPages = () => new Set(Array.from({ length: FIRST_PAGES }, (_, page) => page));

/**
 * The rows of one level: `render` of each entry of the pages drawn, and an
 * empty row for each run of pages not drawn; starts again when `key` (the
 * workspace) changes.
 */
export function useRowsShown<T>(entries: readonly T[], render: (entry: T) => ReactNode, key = ""): ReactNode[] {
  const watching = typeof IntersectionObserver !== "undefined";
  const total = Math.ceil(entries.length / PAGE_ROWS);
  const [state, setState] = useState(() => ({ key, pages: firstPages(), total }));
  let pages = state.key === key ? state.pages : firstPages();
  if (state.key !== key || state.total !== total) {
    // A page that comes after a drawn end of the level (a new document at the end) is drawn with it.
    const before = state.key === key ? state.total : 0;
    if (total === before + 1 && pages.has(before - 1)) {
      pages = new Set(pages);
      for (let page = before; page < total; page++) pages.add(page);
    }
    setState({ key, pages, total });
  }
  const draw = useCallback(
    (more: number[]) =>
      setState((s) => {
        if (s.key !== key || more.every((page) => s.pages.has(page))) return s;
        return { ...s, pages: new Set([...s.pages, ...more]) };
      }),
    [key],
  );
  if (!watching) return entries.map(render);
  const out: ReactNode[] = [];
  for (let page = 0; page < total;) {
    if (pages.has(page)) {
      for (const entry of entries.slice(page * PAGE_ROWS, (page + 1) * PAGE_ROWS)) out.push(render(entry));
      page += 1;
      continue;
    }
    let end = page;
    while (end < total && !pages.has(end)) end += 1;
    const rows = Math.min(end * PAGE_ROWS, entries.length) - page * PAGE_ROWS;
    out.push(<RowsRest key={`rest:${page}`} first={page} last={end - 1} rows={rows} draw={draw} />);
    page = end;
  }
  return out;
}

/** The empty row of the pages `first` to `last` (`rows` rows): draws those of them that the view comes near. */
function RowsRest({
  first,
  last,
  rows,
  draw,
}: {
  first: number;
  last: number;
  rows: number;
  draw: (pages: number[]) => void;
}) {
  // Observed anew after every change of the run: its first report says whether more rows are in reach.
  const watch = useCallback(
    (rest: HTMLLIElement | null) => {
      if (!rest) return;
      const range = (from: number, to: number) =>
        Array.from({ length: Math.max(0, to - from + 1) }, (_, i) => from + i);
      const observer = new IntersectionObserver(
        ([entry]) => {
          if (!entry?.isIntersecting) return;
          const bounds = entry.rootBounds;
          const box = entry.boundingClientRect;
          const pageHeight = PAGE_ROWS * ROW_PITCH;
          if (!bounds || box.height <= 0) {
            // Where the view is cannot be told: the run's first rows.
            draw(range(first, Math.min(last, first + FIRST_PAGES - 1)));
            return;
          }
          // The part of the run within the view's reach, as pages of the run.
          const from = Math.max(0, bounds.top - box.top);
          const to = Math.min(box.height, bounds.bottom - box.top);
          draw(range(first + Math.floor(from / pageHeight), Math.min(last, first + Math.floor(to / pageHeight))));
        },
        { root: rest.closest('[data-sidebar="content"]'), rootMargin: ROWS_MARGIN },
      );
      observer.observe(rest);
      const onDraw = (event: Event) => {
        const edge = (event as CustomEvent<"start" | "end">).detail;
        draw([edge === "end" ? last : first]);
      };
      rest.addEventListener(DRAW_EVENT, onDraw);
      return () => {
        observer.disconnect();
        rest.removeEventListener(DRAW_EVENT, onDraw);
      };
    },
    [first, last, draw],
  );
  return <li aria-hidden {...{ [REST_ATTRIBUTE]: "" }} ref={watch} style={{ height: rows * ROW_PITCH }} />;
}

/**
 * For the keyboard: while rows not drawn lie between `row` and the row drawn
 * after it (or before it), the row next to `row` there is drawn now. Answers
 * whether anything was drawn.
 */
export function drawRowsNextTo(tree: HTMLElement, row: HTMLElement, rows: HTMLElement[], forward: boolean): boolean {
  const index = rows.indexOf(row);
  const other = rows[forward ? index + 1 : index - 1];
  const precedes = (a: Node, b: Node) => !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
  const between = [...tree.querySelectorAll<HTMLElement>(`[${REST_ATTRIBUTE}]`)].filter((rest) =>
    forward
      ? precedes(row, rest) && (!other || precedes(rest, other))
      : precedes(rest, row) && (!other || precedes(other, rest)),
  );
  // The run nearest the row.
  const rest = forward ? between[0] : between[between.length - 1];
  if (!rest) return false;
  flushSync(() => {
    rest.dispatchEvent(new CustomEvent(DRAW_EVENT, { detail: forward ? "start" : "end" }));
  });
  return true;
}
