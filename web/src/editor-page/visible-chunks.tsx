// A long document is drawn where the writer can see it. The framework hands
// over the document's top-level blocks in chunks; a chunk is drawn while it is
// near the window (within one window's height of it), while it holds the
// cursor or an end of the selection, and always when it begins or ends the
// document (so the caret's jumps to either end, and a select-all, find text;
// the end follows two frames after the first drawing, which shows the start).
// Any other chunk stands as an empty block of its measured (or, never drawn,
// estimated) height, so the page keeps its length and the scroll bar its
// place; a drawn chunk is let go again once it is three windows' heights away.
// Where the framework groups chunks in chunks (a document of more blocks than
// a chunk of chunks holds), a group the window has never come near stands in
// as one empty block of its estimated height, so a long document's first
// drawing makes a few dozen parts rather than one a chunk; once near (or once
// it must be drawn) its chunks stand each for itself, from then on, and those
// of them that the window then shows (by their estimates) are drawn at once.
// When a chunk above what the window shows changes height (drawn, let go, or
// measured anew), the window is moved with it, so what the writer reads stays
// where it is.
import {
  createContext,
  startTransition,
  useCallback,
  useContext,
  useLayoutEffect,
  useState,
  useSyncExternalStore,
  type ReactElement,
  type ReactNode,
} from "react";
import type { Editor } from "slate";
import { useElementIf, useSlateSelector, type RenderChunkProps } from "slate-react";

/** How far from the window a chunk is drawn, and how far it must be to be let go. */
export const DRAW_MARGIN = "100% 0px";
export const RELEASE_MARGIN = "300% 0px";
/**
 * Up to this many top-level blocks, a document's first drawing holds its end
 * too (a longer one's end follows two frames later).
 */
export const DRAWN_AT_ONCE_BLOCKS = 1000;
/** The height of a block before any chunk has been measured, px. */
const FIRST_BLOCK_HEIGHT = 32;
/** How far below the window's top (past the toolbar's strip) the block that must stay in place is taken, px. */
const ANCHOR_Y = 80;

// The framework's chunk tree, as far as it is read here: a chunk holds blocks
// (leaves, each with its index among the document's top-level blocks) and,
// after large insertions, smaller chunks.
interface ChunkLeaf {
  type: "leaf";
  index: number;
}
export interface Chunk {
  type: "chunk";
  children: (Chunk | ChunkLeaf)[];
}
interface ChunkTreeRoot {
  modifiedChunks: Set<Chunk>;
}

/** The chunk that a chunk's content element draws, and the tree it belongs to. */
function chunkOf(children: ReactNode): { chunk: Chunk; root: ChunkTreeRoot } {
  const { ancestor, root } = (children as ReactElement<{ ancestor: Chunk; root: ChunkTreeRoot }>).props;
  return { chunk: ancestor, root };
}

/** The index of the chunk's first (or last) block, -1 for an empty chunk. */
export function edgeIndex(chunk: Chunk, last: boolean): number {
  let node: Chunk | ChunkLeaf | undefined = chunk;
  while (node && node.type === "chunk") node = node.children[last ? node.children.length - 1 : 0];
  return node ? node.index : -1;
}

function blockCount(chunk: Chunk): number {
  let count = 0;
  for (const child of chunk.children) count += child.type === "leaf" ? 1 : blockCount(child);
  return count;
}

/**
 * Whether the blocks `first` to `last` must be drawn wherever the window is;
 * the document's last ones once `ends` holds (from the frame after the first).
 */
export function mustDraw(editor: Editor, first: number, last: number, ends: boolean): boolean {
  if (first <= 0 || (ends && last >= editor.children.length - 1)) return true;
  const { selection } = editor;
  if (!selection) return false;
  const inside = (index: number | undefined) => index !== undefined && index >= first && index <= last;
  return inside(selection.anchor.path[0]) || inside(selection.focus.path[0]);
}

function holdsPageSelection(element: Element): boolean {
  const selection = element.ownerDocument.getSelection();
  if (!selection) return false;
  const within = (node: Node | null) => node !== null && element.contains(node);
  return within(selection.anchorNode) || within(selection.focusNode);
}

interface Watched {
  chunk: Chunk;
  setNear: (near: boolean) => void;
  drawn: boolean;
  height?: number;
}

/** The drawing state of one editable's chunks. */
export class ChunkView {
  /** False where the page cannot tell what is in view: every chunk is drawn then. */
  readonly watching = typeof IntersectionObserver !== "undefined" && typeof ResizeObserver !== "undefined";
  private observers: { near: IntersectionObserver; far: IntersectionObserver; sizes: ResizeObserver } | null = null;
  private readonly byElement = new Map<Element, Watched>();
  private readonly byChunk = new Map<Chunk, Watched>();
  // The drawn height and block count last measured of each chunk, and the
  // height the sums count for it: its first measurement at that block count.
  // An edit that makes a drawn chunk a line higher thus leaves the estimate,
  // and every stand-in drawn with it, as it was.
  private readonly measured = new Map<Chunk, { height: number; blocks: number; counted: number }>();
  private sums = { height: 0, blocks: 0 };
  private readonly listeners = new Set<() => void>();
  // The block the window shows at ANCHOR_Y and its top then, taken after every move of the window.
  private anchor: { element: Element; top: number } | null = null;
  private readonly onScroll = () => this.takeAnchor();
  // The first drawing shows the document's start at once; a long one's end follows once that has been painted.
  private ends: boolean;
  // The chunks (and groups) of a group being opened that are drawn (opened) as they appear.
  private readonly drawnAtOnce = new Set<Chunk>();

  constructor(blocks: number) {
    this.ends = blocks <= DRAWN_AT_ONCE_BLOCKS;
  }

  /**
   * Whether a chunk (or group) of the first drawing is near the window by its
   * estimated place (the window at the document's top): drawn at once then,
   * rather than a frame later, when the window has found it near.
   */
  startsNear(chunk: Chunk): boolean {
    return this.observers === null && edgeIndex(chunk, false) * this.blockHeight() <= 2 * window.innerHeight;
  }

  private observe() {
    if (this.observers) return this.observers;
    const near = new IntersectionObserver(
      (entries) => {
        // Drawn in slices, with frames going on in between: the window has a
        // window's height of margin before a chunk that comes near shows.
        startTransition(() => {
          for (const entry of entries) if (entry.isIntersecting) this.byElement.get(entry.target)?.setNear(true);
        });
      },
      { rootMargin: DRAW_MARGIN },
    );
    const far = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          // A chunk that holds the page's own selection (a drag that is
          // selecting, a caret the editor has not taken over yet) stays.
          if (!entry.isIntersecting && !holdsPageSelection(entry.target)) {
            this.byElement.get(entry.target)?.setNear(false);
          }
        }
      },
      { rootMargin: RELEASE_MARGIN },
    );
    const sizes = new ResizeObserver((entries) => this.resized(entries));
    window.addEventListener("scroll", this.onScroll, { passive: true });
    // Two frames on: the first drawing's paint and the chunks that its layout
    // finds near the window each have a frame of their own before the end's.
    if (!this.ends) {
      const drawEnds = () => {
        this.ends = true;
        for (const listener of this.listeners) listener();
      };
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(drawEnds)));
    }
    this.observers = { near, far, sizes };
    return this.observers;
  }

  /** Follows a chunk's element; answers the function that stops it. */
  watch(element: Element, chunk: Chunk, setNear: (near: boolean) => void): () => void {
    const watched: Watched = { chunk, setNear, drawn: false };
    this.byElement.set(element, watched);
    this.byChunk.set(chunk, watched);
    const { near, far, sizes } = this.observe();
    near.observe(element);
    far.observe(element);
    sizes.observe(element);
    return () => {
      near.unobserve(element);
      far.unobserve(element);
      sizes.unobserve(element);
      this.byElement.delete(element);
      if (this.byChunk.get(chunk) === watched) this.byChunk.delete(chunk);
      // Gone from the document (or the page): its measurement goes with it.
      this.forget(chunk);
    };
  }

  drawnChanged(chunk: Chunk, drawn: boolean): void {
    const watched = this.byChunk.get(chunk);
    if (!watched || watched.drawn === drawn) return;
    watched.drawn = drawn;
  }

  /** Whether a chunk that holds any of the blocks `first` to `last` stands in undrawn. */
  undrawnWithin(first: number, last: number): boolean {
    for (const { chunk, drawn } of this.byChunk.values()) {
      if (!drawn && edgeIndex(chunk, true) >= first && edgeIndex(chunk, false) <= last) return true;
    }
    return false;
  }

  /** The height a chunk stands in with while it is not drawn. */
  standInHeight(chunk: Chunk, blockHeight: number): number {
    return this.measured.get(chunk)?.height ?? blockCount(chunk) * blockHeight;
  }

  /**
   * A group the window has come near opens: of its chunks, those that the
   * window and its drawing margin hold, placed by their stand-in heights from
   * the group's top, are drawn as they appear (a group inside it, opened).
   */
  openGroup(group: Chunk, element: Element): void {
    const top = element.getBoundingClientRect().top;
    const margin = window.innerHeight;
    const from = -top - margin;
    const to = -top + 2 * margin;
    const blockHeight = this.blockHeight();
    let y = 0;
    for (const child of group.children) {
      if (child.type !== "chunk") continue;
      const height = this.standInHeight(child, blockHeight);
      if (y + height >= from && y <= to) this.drawnAtOnce.add(child);
      y += height;
    }
  }

  /** Whether a chunk (or group) that appears now is drawn (opened) at once; asked once. */
  takeDrawnAtOnce(chunk: Chunk): boolean {
    return this.drawnAtOnce.delete(chunk);
  }

  /** A chunk changed while it was not drawn: its last measurement no longer holds. */
  forget(chunk: Chunk): void {
    const last = this.measured.get(chunk);
    if (!last) return;
    this.measured.delete(chunk);
    this.sums = { height: this.sums.height - last.counted, blocks: this.sums.blocks - last.blocks };
  }

  /** Whether the document's last chunk is drawn wherever the window is: from the frame after the first drawing. */
  readonly endsDrawn = () => this.ends;

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The average height of a measured block, whole pixels. */
  readonly blockHeight = () =>
    this.sums.blocks > 0 ? Math.max(1, Math.round(this.sums.height / this.sums.blocks)) : FIRST_BLOCK_HEIGHT;

  private remember(chunk: Chunk, height: number) {
    const blocks = blockCount(chunk);
    const last = this.measured.get(chunk);
    if (last && last.blocks === blocks) {
      last.height = height;
      return;
    }
    const before = this.blockHeight();
    this.forget(chunk);
    this.measured.set(chunk, { height, blocks, counted: height });
    this.sums = { height: this.sums.height + height, blocks: this.sums.blocks + blocks };
    if (this.blockHeight() !== before) for (const listener of this.listeners) listener();
  }

  private takeAnchor() {
    this.anchor = null;
    const first = this.byElement.keys().next();
    const editable = first.done ? null : first.value.closest("[data-slate-editor]");
    if (!editable) return;
    const box = editable.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + Math.min(24, box.width / 2), Math.max(box.top, ANCHOR_Y));
    if (!hit || !editable.contains(hit) || hit === editable) return;
    const element = hit.closest('[data-slate-node="element"]') ?? hit.closest("[data-slate-chunk]");
    if (element) this.anchor = { element, top: element.getBoundingClientRect().top };
  }

  private resized(entries: ResizeObserverEntry[]) {
    let changed = false;
    let aroundAnchor = false;
    for (const entry of entries) {
      const watched = this.byElement.get(entry.target);
      if (!watched) continue;
      const height = entry.target.getBoundingClientRect().height;
      if (watched.height !== undefined && watched.height !== height) {
        changed = true;
        // A change of the part the window shows is the writer's (or its drawing's): nothing to hold.
        if (this.anchor && entry.target.contains(this.anchor.element)) aroundAnchor = true;
      }
      watched.height = height;
      if (watched.drawn) this.remember(watched.chunk, height);
    }
    const anchor = this.anchor;
    if (changed && !aroundAnchor && anchor && anchor.element.isConnected) {
      // Everything that changed lies above what the window shows, or below it.
      const moved = anchor.element.getBoundingClientRect().top - anchor.top;
      if (moved !== 0) window.scrollBy(0, moved);
    }
    this.takeAnchor();
  }

  dispose(): void {
    this.drawnAtOnce.clear();
    if (!this.observers) return;
    window.removeEventListener("scroll", this.onScroll);
    this.observers.near.disconnect();
    this.observers.far.disconnect();
    this.observers.sizes.disconnect();
    this.observers = null;
  }
}

export const ChunkViewContext = createContext<ChunkView | null>(null);

/** Whether a chunk must be drawn wherever the window is. */
function usePinned(view: ChunkView, chunk: Chunk): boolean {
  const ends = useSyncExternalStore(view.subscribe, view.endsDrawn);
  // Read on every drawing (the block indices are the framework's, kept up to date as it draws).
  return useSlateSelector((editor) => mustDraw(editor, edgeIndex(chunk, false), edgeIndex(chunk, true), ends));
}

/**
 * The empty block a chunk (or a group of them) stands in as while it is not
 * drawn: in the place of the drawn chunk's own element, which it takes over
 * (with its watch and its measurements) rather than replaces.
 */
function standIn(view: ChunkView, chunk: Chunk, blockHeight: number, watch: (element: HTMLDivElement | null) => void) {
  return (
    <div
      data-slate-chunk
      data-undrawn=""
      ref={watch}
      contentEditable={false}
      style={{ height: view.standInHeight(chunk, blockHeight) }}
    />
  );
}

function WatchedChunk({ view, children }: { view: ChunkView; children: ReactNode }) {
  const { chunk, root } = chunkOf(children);
  const [near, setNear] = useState(() => view.takeDrawnAtOnce(chunk) || view.startsNear(chunk));
  const pinned = usePinned(view, chunk);
  const drawn = near || pinned;
  if (!drawn && root.modifiedChunks.has(chunk)) view.forget(chunk);
  const ref = useCallback(
    (element: HTMLDivElement | null) => (element ? view.watch(element, chunk, setNear) : undefined),
    [view, chunk],
  );
  useLayoutEffect(() => view.drawnChanged(chunk, drawn), [view, chunk, drawn]);
  const blockHeight = useSyncExternalStore(view.subscribe, view.blockHeight);
  if (!drawn) return standIn(view, chunk, blockHeight, ref);
  return (
    <div data-slate-chunk ref={ref}>
      {children}
    </div>
  );
}

function WatchedGroup({ view, children }: { view: ChunkView; children: ReactNode }) {
  const { chunk } = chunkOf(children);
  // Opened once, a group stays open: its chunks keep their own drawing and measurements.
  const [opened, setOpened] = useState(() => view.takeDrawnAtOnce(chunk) || view.startsNear(chunk));
  const pinned = usePinned(view, chunk);
  if (pinned && !opened) setOpened(true);
  const ref = useCallback(
    (element: HTMLDivElement | null) =>
      element
        ? view.watch(element, chunk, (near) => {
            if (!near) return;
            view.openGroup(chunk, element);
            setOpened(true);
          })
        : undefined,
    [view, chunk],
  );
  const blockHeight = useSyncExternalStore(view.subscribe, view.blockHeight);
  if (opened || pinned) return <>{children}</>;
  return standIn(view, chunk, blockHeight, ref);
}

function ChunkDrawing({ lowest, children }: { lowest: boolean; children: ReactNode }) {
  const view = useContext(ChunkViewContext);
  // The rows of a table or the items of a list are chunked too, but drawn whole, in place.
  const inElement = useElementIf() !== null;
  if (!view?.watching || inElement) return <>{children}</>;
  return lowest ? (
    <WatchedChunk view={view}>{children}</WatchedChunk>
  ) : (
    <WatchedGroup view={view}>{children}</WatchedGroup>
  );
}

/** The editable's chunk renderer: the chunks of the document's blocks are drawn near the window only. */
export function renderVisibleChunk({ lowest, children }: RenderChunkProps) {
  return <ChunkDrawing lowest={lowest}>{children}</ChunkDrawing>;
}
