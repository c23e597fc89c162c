// The steps of opening a document, as marks on the page's performance
// timeline named "open:" and the step, so that a benchmark can tell where an
// open's time goes. Each open clears the marks of the one before, so they
// never pile up over a day of work.
const PREFIX = "open:";

const timeline: Pick<Performance, "mark" | "clearMarks" | "getEntriesByType"> | null =
  typeof performance !== "undefined" && typeof performance.mark === "function" ? performance : null;

/** Marks that the open under way has reached `step`. */
export function markOpen(step: string): void {
  timeline?.mark(PREFIX + step);
}

/** An open begins: the marks of the one before go. */
export function startOpenMarks(): void {
  if (!timeline) return;
  for (const entry of timeline.getEntriesByType("mark")) {
    if (entry.name.startsWith(PREFIX)) timeline.clearMarks(entry.name);
  }
  markOpen("asked");
}
