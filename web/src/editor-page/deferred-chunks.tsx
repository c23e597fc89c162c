// A long document is drawn a slice at a time: the first top-level chunks
// mount with the editable, the rest in slices between frames, so the window
// keeps painting while the document opens. A chunk that appears after the
// editable's first drawing (a paste, an insertion) mounts at once.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import type { RenderChunkProps } from "slate-react";

/** Top-level chunks that mount with the editable itself. */
export const IMMEDIATE_CHUNKS = 2;
/** Time one slice of later chunks may take before the next frame is let through, ms. */
const SLICE_BUDGET_MS = 20;

export interface ChunkProgress {
  /** Chunks mounted with the editable's first drawing. */
  admitted: number;
  /** True until the editable's first drawing has been committed. */
  opening: boolean;
  /** Chunks waiting for their turn, in mount order. */
  waiting: (() => void)[];
  scheduled: boolean;
}

export function newChunkProgress(): ChunkProgress {
  return { admitted: 0, opening: true, waiting: [], scheduled: false };
}

export const ChunkProgressContext = createContext<ChunkProgress | null>(null);

function schedule(p: ChunkProgress) {
  if (p.scheduled) return;
  p.scheduled = true;
  // After the next frame: a task posted from an animation callback runs once it has painted.
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      p.scheduled = false;
      const start = performance.now();
      // At least one chunk per slice; more while the slice's budget lasts.
      do {
        const admit = p.waiting.shift();
        if (!admit) break;
        flushSync(admit);
      } while (performance.now() - start < SLICE_BUDGET_MS);
      if (p.waiting.length > 0) schedule(p);
    };
    channel.port2.postMessage(0);
  });
}

function DeferredChunk({ progress, children }: { progress: ChunkProgress; children: ReactNode }) {
  const [shown, setShown] = useState(() => {
    if (!progress.opening) return true;
    if (progress.admitted >= IMMEDIATE_CHUNKS) return false;
    progress.admitted += 1;
    return true;
  });
  useEffect(() => {
    // The first drawing's effects all run in one flush: it has been committed after them.
    if (progress.opening) queueMicrotask(() => (progress.opening = false));
    if (shown) return;
    let live = true;
    progress.waiting.push(() => {
      if (live) setShown(true);
    });
    schedule(progress);
    return () => {
      live = false;
    };
  }, [progress, shown]);
  return shown ? <>{children}</> : null;
}

function Chunk({ children }: { children: ReactNode }) {
  const progress = useContext(ChunkProgressContext);
  return progress ? <DeferredChunk progress={progress}>{children}</DeferredChunk> : <>{children}</>;
}

/** The editable's chunk renderer: top-level chunks wait their turn, nested ones do not. */
export function renderDeferredChunk({ highest, children }: RenderChunkProps) {
  return highest ? <Chunk>{children}</Chunk> : <>{children}</>;
}
