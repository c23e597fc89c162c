// The scramble's reveal order and steps, and the tip rotation, with fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { DEFAULT_CHARACTERS, nextRevealPosition, scramble, ScrambleText } from "./scramble-text";
import { LoadingTips } from "./loading-tips";
import { i18n } from "@/i18n";

afterEach(cleanup);

function revealOrder(direction: string, n: number): number[] {
  const revealed = new Set<number>();
  const order: number[] = [];
  while (revealed.size < n) {
    const p = nextRevealPosition(direction, revealed, n);
    order.push(p);
    revealed.add(p);
  }
  return order;
}

describe("reveal order", () => {
  const table: Record<string, number[][]> = {
    start: [
      [],
      [0],
      [0, 1],
      [0, 1, 2],
      [0, 1, 2, 3],
      [0, 1, 2, 3, 4],
      [0, 1, 2, 3, 4, 5],
      [0, 1, 2, 3, 4, 5, 6],
      [0, 1, 2, 3, 4, 5, 6, 7],
      [0, 1, 2, 3, 4, 5, 6, 7, 8],
    ],
    end: [
      [],
      [0],
      [1, 0],
      [2, 1, 0],
      [3, 2, 1, 0],
      [4, 3, 2, 1, 0],
      [5, 4, 3, 2, 1, 0],
      [6, 5, 4, 3, 2, 1, 0],
      [7, 6, 5, 4, 3, 2, 1, 0],
      [8, 7, 6, 5, 4, 3, 2, 1, 0],
    ],
    // m = floor(n/2), k = floor(c/2): m + k for even c, m - k - 1 for odd c.
    center: [
      [],
      [0],
      [1, 0],
      [1, 0, 2],
      [2, 1, 3, 0],
      [2, 1, 3, 0, 4],
      [3, 2, 4, 1, 5, 0],
      [3, 2, 4, 1, 5, 0, 6],
      [4, 3, 5, 2, 6, 1, 7, 0],
      [4, 3, 5, 2, 6, 1, 7, 0, 8],
    ],
    // Anything else reveals as "start" does.
    sideways: [
      [],
      [0],
      [0, 1],
      [0, 1, 2],
      [0, 1, 2, 3],
      [0, 1, 2, 3, 4],
      [0, 1, 2, 3, 4, 5],
      [0, 1, 2, 3, 4, 5, 6],
      [0, 1, 2, 3, 4, 5, 6, 7],
      [0, 1, 2, 3, 4, 5, 6, 7, 8],
    ],
  };
  for (const [direction, orders] of Object.entries(table)) {
    for (let n = 0; n <= 9; n++) {
      it(`${direction}, n = ${n}`, () => {
        const order = revealOrder(direction, n);
        expect(order).toEqual(orders[n]);
        expect(new Set(order).size).toBe(n);
      });
    }
  }

  it("center falls back to the lowest unrevealed position, then to 0", () => {
    // Candidate for c = 2 in n = 5 is 3; when 3 is taken already the lowest free one comes.
    expect(nextRevealPosition("center", new Set([3, 4]), 5)).toBe(0);
    expect(nextRevealPosition("center", new Set([0, 1, 2]), 3)).toBe(0);
  });
});

describe("scramble", () => {
  it("keeps spaces and revealed positions, draws others from the set", () => {
    const chars = Array.from("ab cd ef");
    for (let run = 0; run < 50; run++) {
      const out = Array.from(scramble(chars, new Set([0, 7]), DEFAULT_CHARACTERS, false));
      expect(out.length).toBe(chars.length);
      expect(out[0]).toBe("a");
      expect(out[7]).toBe("f");
      expect(out[2]).toBe(" ");
      expect(out[5]).toBe(" ");
      for (const i of [1, 3, 4, 6]) expect(DEFAULT_CHARACTERS).toContain(out[i]);
    }
  });

  it("with the text's own characters only, shuffles the open positions among themselves", () => {
    const chars = Array.from("xyz abc");
    for (let run = 0; run < 50; run++) {
      const out = Array.from(scramble(chars, new Set([0]), DEFAULT_CHARACTERS, true));
      expect(out[0]).toBe("x");
      expect(out[3]).toBe(" ");
      expect([out[1], out[2], out[4], out[5], out[6]].sort()).toEqual(["a", "b", "c", "y", "z"]);
    }
  });
});

// jsdom has no layout, so visibility is played by an observer stand-in.
class FakeObserver {
  static all: FakeObserver[] = [];
  constructor(private callback: IntersectionObserverCallback) {
    FakeObserver.all.push(this);
  }
  observe = vi.fn();
  disconnect = vi.fn(() => {
    FakeObserver.all = FakeObserver.all.filter((o) => o !== this);
  });
  show() {
    this.callback([{ isIntersecting: true, intersectionRatio: 1 } as IntersectionObserverEntry], this as never);
  }
}

const srText = (container: HTMLElement) =>
  (container.querySelector("span > span:first-child") as HTMLElement).textContent;
const shown = (container: HTMLElement) => (container.querySelector("[aria-hidden=true]") as HTMLElement).textContent;

describe("ScrambleText", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeObserver.all = [];
    vi.stubGlobal("IntersectionObserver", FakeObserver);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("sequential from the start: one character per step, n + 1 steps, then the text exactly", () => {
    const text = "Hi there";
    const { container } = render(<ScrambleText text={text} animateOn="view" sequential encryptedClassName="enc" />);
    expect(shown(container)).toBe(text); // plain until in view
    act(() => FakeObserver.all[0].show());
    act(() => vi.advanceTimersByTime(49));
    expect(shown(container)).toBe(text); // the first step comes one period after the start
    for (let c = 1; c <= text.length; c++) {
      act(() => vi.advanceTimersByTime(50));
      const out = shown(container)!;
      expect(out.slice(0, c)).toBe(text.slice(0, c));
      expect(out[2]).toBe(" ");
      expect(container.querySelectorAll(".enc").length).toBe(text.length - c);
    }
    act(() => vi.advanceTimersByTime(50));
    expect(shown(container)).toBe(text);
    expect(srText(container)).toBe(text);
    expect(container.querySelectorAll(".enc").length).toBe(0);
  });

  it("non-sequential: maxIterations steps of scrambling, then the text", () => {
    const text = "abcdefghijklmnop";
    const { container } = render(<ScrambleText text={text} animateOn="hover" maxIterations={3} />);
    const outer = container.firstElementChild as HTMLElement;
    act(() => {
      outer.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    });
    act(() => vi.advanceTimersByTime(100));
    expect(shown(container)).not.toBe(text); // 16 random characters equal to the text: practically never
    act(() => vi.advanceTimersByTime(50));
    expect(shown(container)).toBe(text);
  });

  it("a text change in the middle of a reveal starts again at the first position", () => {
    const { container, rerender } = render(
      <ScrambleText text="abcdef" animateOn="view" sequential encryptedClassName="enc" />,
    );
    act(() => FakeObserver.all[0].show());
    act(() => vi.advanceTimersByTime(150));
    expect(container.querySelectorAll(".enc").length).toBe(3);
    rerender(<ScrambleText text="uvwxyz" animateOn="view" sequential encryptedClassName="enc" />);
    act(() => FakeObserver.all.at(-1)?.show());
    act(() => vi.advanceTimersByTime(50));
    const out = shown(container)!;
    expect(out[0]).toBe("u");
    expect(container.querySelectorAll(".enc").length).toBe(5);
    act(() => vi.advanceTimersByTime(50 * 6));
    expect(shown(container)).toBe("uvwxyz");
  });
});

describe("LoadingTips", () => {
  const tips = [
    "Editor features are being updated and will be available soon.",
    "Hold Ctrl and use Shift to reorder items.",
    "Use Ctrl + Z to undo changes.",
    "Click on title or text and press Ctrl or Command key.",
  ];
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  // The tip period is the page's: 9,000 ms, pinned here rather than read from the code.
  const TIP_PERIOD_MS = 9000;
  it("rotates every 9,000 ms in list order and comes back to the first", async () => {
    await i18n.changeLanguage("en");
    const { container } = render(<LoadingTips />);
    expect(container.querySelector("h2")).not.toBeNull();
    const seen: string[] = [srText(container)!];
    act(() => vi.advanceTimersByTime(TIP_PERIOD_MS - 1));
    // Still the first tip, fully revealed.
    expect(srText(container)).toBe(tips[0]);
    for (let i = 1; i <= 4; i++) {
      act(() => vi.advanceTimersByTime(1));
      // each new tip is revealed at once; after its characters it equals the tip
      act(() => vi.advanceTimersByTime(50 * (tips[i % 4].length + 1)));
      seen.push(srText(container)!);
      act(() => vi.advanceTimersByTime(TIP_PERIOD_MS - 1 - 50 * (tips[i % 4].length + 1)));
    }
    expect(seen).toEqual([tips[0], tips[1], tips[2], tips[3], tips[0]]);
  });

  it("shows the tips in the current language", async () => {
    await i18n.changeLanguage("ko");
    const { container } = render(<LoadingTips />);
    expect(srText(container)).toBe(i18n.t("components.loading.tips.editor_update"));
    expect(srText(container)).not.toBe(tips[0]);
    await i18n.changeLanguage("en");
  });

  it("stops its timer when it goes", () => {
    const { unmount } = render(<LoadingTips />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
