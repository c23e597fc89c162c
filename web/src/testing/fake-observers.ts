// Test support (jsdom): intersection and resize observers that report only
// what a test tells them to, so that what is "in view" and how high a box is
// can be set by hand (and a hit test of the window that finds nothing).

type IntersectionCallback = (entries: IntersectionObserverEntry[]) => void;
type ResizeCallback = (entries: ResizeObserverEntry[]) => void;

const intersections = new Set<{ margin: string; targets: Set<Element>; callback: IntersectionCallback }>();
const resizes = new Set<{ targets: Set<Element>; callback: ResizeCallback }>();

class FakeIntersectionObserver {
  private readonly record: { margin: string; targets: Set<Element>; callback: IntersectionCallback };
  constructor(callback: IntersectionCallback, options?: IntersectionObserverInit) {
    this.record = { margin: options?.rootMargin ?? "0px", targets: new Set(), callback };
    intersections.add(this.record);
  }
  observe(target: Element) {
    this.record.targets.add(target);
  }
  unobserve(target: Element) {
    this.record.targets.delete(target);
  }
  disconnect() {
    this.record.targets.clear();
    intersections.delete(this.record);
  }
  takeRecords() {
    return [];
  }
}

class FakeResizeObserver {
  private readonly record: { targets: Set<Element>; callback: ResizeCallback };
  constructor(callback: ResizeCallback) {
    this.record = { targets: new Set(), callback };
    resizes.add(this.record);
  }
  observe(target: Element) {
    this.record.targets.add(target);
  }
  unobserve(target: Element) {
    this.record.targets.delete(target);
  }
  disconnect() {
    this.record.targets.clear();
    resizes.delete(this.record);
  }
}

export interface FakeObservers {
  /** Tells the observers with this root margin that `target` does (or does not) intersect. */
  intersect(margin: string, target: Element, isIntersecting: boolean): void;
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
    intersect(margin, target, isIntersecting) {
      for (const r of [...intersections]) {
        if (r.margin === margin && r.targets.has(target)) {
          r.callback([{ target, isIntersecting } as IntersectionObserverEntry]);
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
