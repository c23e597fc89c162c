// Test support (jsdom): a window whose width and colour-scheme preference the
// test controls, with media queries that follow them, plus the few browser
// interfaces the primitives need that jsdom lacks.

type Listener = (event: MediaQueryListEvent) => void;

let prefersDark = false;
const queries = new Set<{ media: string; matches: boolean; listeners: Set<Listener> }>();

function evaluate(media: string): boolean {
  let result = true;
  for (const part of media.split(/\s+and\s+/)) {
    const m = /\(\s*(max|min)-width:\s*(\d+(?:\.\d+)?)px\s*\)/.exec(part);
    if (m) {
      const limit = Number(m[2]);
      result &&= m[1] === "max" ? window.innerWidth <= limit : window.innerWidth >= limit;
      continue;
    }
    const scheme = /\(\s*prefers-color-scheme:\s*(dark|light)\s*\)/.exec(part);
    if (scheme) {
      result &&= (scheme[1] === "dark") === prefersDark;
      continue;
    }
    return false;
  }
  return result;
}

function notify() {
  for (const q of queries) {
    const matches = evaluate(q.media);
    if (matches === q.matches) continue;
    q.matches = matches;
    const event = { matches, media: q.media } as MediaQueryListEvent;
    for (const l of [...q.listeners]) l(event);
  }
}

export function installFakeWindow(width = 1024): void {
  Object.defineProperty(window, "innerWidth", { configurable: true, writable: true, value: width });
  window.matchMedia = (media: string) => {
    const q = { media, matches: evaluate(media), listeners: new Set<Listener>() };
    queries.add(q);
    const list = {
      media,
      get matches() {
        return evaluate(media);
      },
      onchange: null,
      addEventListener: (_: string, l: Listener) => q.listeners.add(l),
      removeEventListener: (_: string, l: Listener) => q.listeners.delete(l),
      addListener: (l: Listener) => q.listeners.add(l),
      removeListener: (l: Listener) => q.listeners.delete(l),
      dispatchEvent: () => false,
    };
    return list as unknown as MediaQueryList;
  };

  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= function () {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
}

/** Resizes the window: media queries whose answer flips tell their listeners. */
export function setWindowWidth(width: number): void {
  window.innerWidth = width;
  notify();
  window.dispatchEvent(new Event("resize"));
}

export function setPrefersDark(dark: boolean): void {
  prefersDark = dark;
  notify();
}

/** Number of change listeners still attached to media queries. */
export function mediaListenerCount(): number {
  let n = 0;
  for (const q of queries) n += q.listeners.size;
  return n;
}
