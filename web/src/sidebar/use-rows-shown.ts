// A long level of the tree is drawn a part per frame: the first rows show at
// once and the frames keep running while the rest follow, each part as large
// as all drawn before it (few parts, the first ones small). The count only
// grows, so a later listing of the same folder draws its rows at once.
import { useEffect, useState } from "react";

/** Rows of one level drawn in the first frame. */
export const FIRST_ROWS = 60;

/** How many of a level's `total` rows to draw; starts again when `key` (the workspace) changes. */
export function useRowsShown(total: number, key = ""): number {
  const [shown, setShown] = useState({ key, count: FIRST_ROWS });
  if (shown.key !== key) setShown({ key, count: FIRST_ROWS });
  const count = shown.key === key ? shown.count : FIRST_ROWS;
  useEffect(() => {
    if (count >= total) return;
    // The next part once the frame that shows this one has been painted.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setShown((s) => (s.key === key ? { key, count: s.count * 2 } : s)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [count, total, key]);
  return Math.min(count, total);
}
