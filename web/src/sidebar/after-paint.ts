// Work that must not hold back the frame that shows a change in the tree: it
// runs once that frame is painted, after what the frame's own callbacks queued.
import { nextTask } from "@/lib/next-task";

/** Runs `work` once the next frame is painted (soon, in a hidden page, which paints none); the answer cancels it. */
export function afterPaint(work: () => void): () => void {
  let cancelled = false;
  const run = () =>
    void nextTask().then(() => {
      if (!cancelled) work();
    });
  const frame = document.visibilityState === "hidden" ? null : requestAnimationFrame(run);
  if (frame === null) run();
  return () => {
    cancelled = true;
    if (frame !== null) cancelAnimationFrame(frame);
  };
}
