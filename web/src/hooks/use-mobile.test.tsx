import { act, cleanup, render } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow, mediaListenerCount, setWindowWidth } from "@/testing/fake-window";
import { MOBILE_BREAKPOINT, useIsMobile } from "./use-mobile";

function Probe({ seen }: { seen?: boolean[] }) {
  const isMobile = useIsMobile();
  seen?.push(isMobile);
  return <span data-testid="probe">{String(isMobile)}</span>;
}

describe("useIsMobile", () => {
  beforeEach(() => installFakeWindow(1024));
  afterEach(cleanup);

  it("watches the window through the query of its breakpoint", () => {
    const watch = vi.spyOn(window, "matchMedia");
    render(<Probe />);
    expect(watch.mock.calls).toEqual([["(max-width: 767px)"]]);
    // The breakpoint itself is the first wide width.
    act(() => setWindowWidth(MOBILE_BREAKPOINT - 1));
    expect(document.querySelector("[data-testid=probe]")!.textContent).toBe("true");
    act(() => setWindowWidth(MOBILE_BREAKPOINT));
    expect(document.querySelector("[data-testid=probe]")!.textContent).toBe("false");
    watch.mockRestore();
  });

  it.each([
    [320, true],
    [767, true],
    [768, false],
    [1280, false],
  ])("at %i px wide gives %s after mount", (width, expected) => {
    setWindowWidth(width);
    const { getByTestId } = render(<Probe />);
    expect(getByTestId("probe").textContent).toBe(String(expected));
  });

  it("is false on the first render even on a narrow window", () => {
    setWindowWidth(400);
    expect(renderToString(<Probe />)).toContain("false");
    const seen: boolean[] = [];
    render(<Probe seen={seen} />);
    expect(seen[0]).toBe(false);
    expect(seen.at(-1)).toBe(true);
  });

  it("follows the window across the breakpoint and stops watching on unmount", () => {
    const before = mediaListenerCount();
    const { getByTestId, unmount } = render(<Probe />);
    expect(getByTestId("probe").textContent).toBe("false");
    act(() => setWindowWidth(767));
    expect(getByTestId("probe").textContent).toBe("true");
    act(() => setWindowWidth(768));
    expect(getByTestId("probe").textContent).toBe("false");
    expect(mediaListenerCount()).toBe(before + 1);
    unmount();
    expect(mediaListenerCount()).toBe(before);
  });
});
