// The steps of opening a document, as marks on the page's performance
// timeline named "open:" and the step, so that a benchmark can tell where an
// open's time goes. Each open clears the marks of the one before, so they
// never pile up over a day of work.
const PREFIX = "open:";
/** An open of the same path begun this long before is the same open (a press, then its click), ms. */
const SAME_OPEN_MS = 1000;

const timeline: Pick<Performance, "mark" | "clearMarks" | "getEntriesByType" | "now"> | null =
  typeof performance !== "undefined" && typeof performance.mark === "function" ? performance : null;

let begun: { path: string; at: number } | null = null;

/** Marks that the open under way has reached `step`. */
export function markOpen(step: string): void {
  timeline?.mark(PREFIX + step);
}

/**
 * An open of `path` begins: the marks of the one before go. The open that a
 * press on the path's row began a moment before goes on instead, its marks kept.
 */
export function startOpenMarks(path: string): void {
  if (!timeline) return;
  const now = timeline.now();
  if (begun !== null && begun.path === path && now - begun.at < SAME_OPEN_MS) return;
  begun = { path, at: now };
  for (const entry of timeline.getEntriesByType("mark")) {
    if (entry.name.startsWith(PREFIX)) timeline.clearMarks(entry.name);
  }
  markOpen("asked");
}
