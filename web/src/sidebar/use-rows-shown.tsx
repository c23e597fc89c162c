// A long level of the tree is drawn as far as the sidebar shows it: its first
// rows at once, and the rest, kept in place by one empty row of their height,
// as the sidebar's scrolling comes near them (within one sidebar's height).
// The count only grows, so rows keep their state, and a later listing of the
// same folder draws as many rows at once.
import { useCallback, useState, type ReactNode } from "react";

/** Rows of one level drawn at once. */
export const FIRST_ROWS = 60;
/** A row and the menu's gap below it, px: the height the rows not drawn yet stand in with. */
export const ROW_PITCH = 36;
/** How near the sidebar's view the rows not drawn yet are drawn. */
export const ROWS_MARGIN = "100% 0px";

/**
 * How many of a level's `total` rows to draw, and what stands in for the rest
 * (to be placed after the drawn rows); starts again when `key` (the workspace) changes.
 */
export function useRowsShown(total: number, key = ""): { shown: number; rest: ReactNode } {
  const watching = typeof IntersectionObserver !== "undefined";
  const [state, setState] = useState({ key, count: FIRST_ROWS });
  if (state.key !== key) setState({ key, count: FIRST_ROWS });
  const count = state.key === key ? state.count : FIRST_ROWS;
  const shown = watching ? Math.min(count, total) : total;
  // Observed anew after every growth: its first report says whether more rows are in reach.
  const watch = useCallback(
    (spacer: HTMLLIElement | null) => {
      if (!spacer) return;
      const observer = new IntersectionObserver(
        ([entry]) => {
          if (!entry?.isIntersecting) return;
          const reach = entry.rootBounds ? entry.rootBounds.bottom - entry.boundingClientRect.top : 0;
          const more = Math.max(FIRST_ROWS, Math.ceil(reach / ROW_PITCH));
          setState((s) => (s.key === key && s.count === count ? { key, count: count + more } : s));
        },
        { root: spacer.closest('[data-sidebar="content"]'), rootMargin: ROWS_MARGIN },
      );
      observer.observe(spacer);
      return () => observer.disconnect();
    },
    [key, count],
  );
  const rest =
    shown < total ? (
      <li aria-hidden data-rows-rest="" ref={watch} style={{ height: (total - shown) * ROW_PITCH }} />
    ) : null;
  return { shown, rest };
}
