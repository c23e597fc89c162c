// Test support (jsdom): intersection and resize observers that report only
// what a test tells them to, so that what is "in view" and how high a box is
// can be set by hand (and a hit test of the window that finds nothing).

type IntersectionCallback = (entries: IntersectionObserverEntry[]) => void;
type ResizeCallback = (entries: ResizeObserverEntry[]) => void;

interface Watching<C> {
  margin: string;
  targets: Set<Element>;
  callback: C;
}

const intersections = new Set<Watching<IntersectionCallback>>();
const resizes = new Set<Watching<ResizeCallback>>();

class FakeObserver<C> {
  private readonly record: Watching<C>;
  constructor(
    private readonly all: Set<Watching<C>>,
    callback: C,
    margin = "0px",
  ) {
    this.record = { margin, targets: new Set(), callback };
    all.add(this.record);
  }
  observe(target: Element) {
    this.record.targets.add(target);
  }
  unobserve(target: Element) {
    this.record.targets.delete(target);
  }
  disconnect() {
    this.record.targets.clear();
    this.all.delete(this.record);
  }
  takeRecords() {
    return [];
  }
}

class FakeIntersectionObserver extends FakeObserver<IntersectionCallback> {
  constructor(callback: IntersectionCallback, options?: IntersectionObserverInit) {
    super(intersections, callback, options?.rootMargin);
  }
}

class FakeResizeObserver extends FakeObserver<ResizeCallback> {
  constructor(callback: ResizeCallback) {
    super(resizes, callback);
  }
}

export interface FakeObservers {
  /**
   * Tells the observers with this root margin that `target` does (or does not) intersect; `where` gives the
   * boxes of the observer's root (with its margin) and of the target, in the window's coordinates.
   */
  intersect(
    margin: string,
    target: Element,
    isIntersecting: boolean,
    where?: { root: { top: number; bottom: number }; target: { top: number; height: number } },
  ): void;
  /** Gives `target` a box and tells the resize observers that watch it. */
  resize(target: Element, box: { top: number; height: number }): void;
  restore(): void;
}

export function installFakeObservers(): FakeObservers {
  const saved = {
    io: globalThis.IntersectionObserver,
    ro: globalThis.ResizeObserver,
    hit: Object.getOwnPropertyDescriptor(document, "elementFromPoint"),
  };
  globalThis.IntersectionObserver = FakeIntersectionObserver as unknown as typeof IntersectionObserver;
  globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
  // jsdom lays nothing out: no point of the window shows anything.
  if (!document.elementFromPoint) document.elementFromPoint = () => null;
  return {
    intersect(margin, target, isIntersecting, where) {
      const boxes = where && {
        rootBounds: { ...where.root, height: where.root.bottom - where.root.top } as DOMRectReadOnly,
        boundingClientRect: { ...where.target, bottom: where.target.top + where.target.height } as DOMRectReadOnly,
      };
      for (const r of [...intersections]) {
        if (r.margin === margin && r.targets.has(target)) {
          r.callback([{ target, isIntersecting, ...boxes } as IntersectionObserverEntry]);
        }
      }
    },
    resize(target, { top, height }) {
      target.getBoundingClientRect = () => ({ top, height, bottom: top + height }) as DOMRect;
      for (const r of [...resizes]) if (r.targets.has(target)) r.callback([{ target } as ResizeObserverEntry]);
    },
    restore() {
      globalThis.IntersectionObserver = saved.io;
      globalThis.ResizeObserver = saved.ro;
      if (saved.hit) Object.defineProperty(document, "elementFromPoint", saved.hit);
      else delete (document as { elementFromPoint?: unknown }).elementFromPoint;
      intersections.clear();
      resizes.clear();
    },
  };
}
