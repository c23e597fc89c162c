// A long level of the tree is drawn a part per frame: the first rows show at
// once and the frames keep running while the rest follow. The count only
// grows, so a later listing of the same folder draws its rows at once.
import { useEffect, useState } from "react";

/** Rows of one level drawn in the first frame... */
export const FIRST_ROWS = 60;
/** ...and added in each frame after it. */
export const ROWS_PER_FRAME = 300;

/** How many of a level's `total` rows to draw; starts again when `key` (the workspace) changes. */
export function useRowsShown(total: number, key = ""): number {
  const [shown, setShown] = useState({ key, count: FIRST_ROWS });
  if (shown.key !== key) setShown({ key, count: FIRST_ROWS });
  const count = shown.key === key ? shown.count : FIRST_ROWS;
  useEffect(() => {
    if (count >= total) return;
    const frame = requestAnimationFrame(() =>
      setShown((s) => (s.key === key ? { key, count: s.count + ROWS_PER_FRAME } : s)),
    );
    return () => cancelAnimationFrame(frame);
  }, [count, total, key]);
  return Math.min(count, total);
}
