import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNative } from "@/testing/fake-native";
import {
  LOADING_CONTENT_LIMIT,
  LOADING_EVENT_BUFFER_MS,
  LOADING_HIDE_DELAY_MS,
  LOADING_INDICATOR_EVENTS,
  LOADING_PANEL_DEBOUNCE_MS,
  ResponseLoadingPanel,
  useLoadingIndicatorStore,
  useLoadingIndicatorStream,
} from "./loading-indicator";

let native: FakeNative;
function Host() {
  useLoadingIndicatorStream();
  return <ResponseLoadingPanel />;
}

const state = () => useLoadingIndicatorStore.getState();
const panel = () => screen.getByTestId("response-loading-panel");
async function batch(...records: { event_type: string; delta?: string | null }[]) {
  for (const record of records) native.emit(LOADING_INDICATOR_EVENTS, { delta: null, ...record });
  await act(() => vi.advanceTimersByTimeAsync(LOADING_EVENT_BUFFER_MS));
}
const update = (delta: string) => ({ event_type: "update", delta });

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  native = new FakeNative().install();
  useLoadingIndicatorStore.setState({ is_loading: false, content: "" });
  render(<Host />);
  await act(() => vi.advanceTimersByTimeAsync(0));
});
afterEach(() => {
  cleanup();
  native.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("loading panel", () => {
  it("shows at start with the streamed text and hides 5 s after the end", async () => {
    expect(panel().className).toBe("response-loading-container w-80 h-30 hidden");
    await batch({ event_type: "start" }, update("Hel"), update("lo"));
    expect(state()).toMatchObject({ is_loading: true, content: "Hello" });
    await act(() => vi.advanceTimersByTimeAsync(LOADING_PANEL_DEBOUNCE_MS));
    expect(panel().className).toBe("response-loading-container w-80 h-30 visible");
    expect(screen.getByTestId("response-loading-text").textContent).toBe("Hello");
    await batch(update(" world"), { event_type: "end" });
    expect(state()).toMatchObject({ is_loading: true, content: "Hello world" });
    // The hide timer started when the window holding "end" closed, within the last window.
    await act(() => vi.advanceTimersByTimeAsync(LOADING_HIDE_DELAY_MS - LOADING_EVENT_BUFFER_MS - 1));
    expect(state().is_loading).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(LOADING_EVENT_BUFFER_MS + 1));
    expect(panel().className).toContain("hidden");
    // The text stays until the user closes the panel.
    expect(state().content).toBe("Hello world");
  });

  it("stays hidden for a stream that starts and ends in one batch", async () => {
    await batch({ event_type: "start" }, update("quick"), { event_type: "end" });
    expect(state()).toMatchObject({ is_loading: false, content: "quick" });
    await act(() => vi.advanceTimersByTimeAsync(LOADING_HIDE_DELAY_MS));
    expect(state().is_loading).toBe(false);
  });

  it("an earlier end's timer still hides a stream that started within its 5 s", async () => {
    await batch({ event_type: "start" }, update("one"));
    await batch({ event_type: "end" });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await batch({ event_type: "start" }, update(" two"));
    expect(state().is_loading).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(LOADING_HIDE_DELAY_MS - 2000 - LOADING_EVENT_BUFFER_MS));
    expect(state().is_loading).toBe(false);
    await batch(update(" more"));
    expect(state()).toMatchObject({ is_loading: false, content: "one two more" });
  });

  it("keeps the last 600 code units of the text", async () => {
    const text = Array.from({ length: 1000 }, (_, i) => String.fromCharCode(65 + (i % 26))).join("");
    await batch({ event_type: "start" }, update(text.slice(0, 400)));
    await batch(update(text.slice(400)));
    expect(state().content).toBe(text.slice(-LOADING_CONTENT_LIMIT));
    // A cut through an emoji's surrogate pair drops the broken half.
    await batch(update("😀" + "x".repeat(LOADING_CONTENT_LIMIT - 1)));
    expect(state().content).toBe("x".repeat(LOADING_CONTENT_LIMIT - 1));
    await batch(update("y😀"));
    expect(state().content).toBe("x".repeat(LOADING_CONTENT_LIMIT - 3) + "y😀");
  });

  it("closing hides at once and empties the text; the next update does not show it again", async () => {
    await batch({ event_type: "start" }, update("some text"));
    fireEvent.click(screen.getByTestId("response-loading-close"));
    expect(state()).toMatchObject({ is_loading: false, content: "" });
    expect(panel().className).toContain("hidden");
    await batch(update("fresh"));
    expect(state()).toMatchObject({ is_loading: false, content: "fresh" });
  });

  it("stays shown when the command fails after start, until closed", async () => {
    await batch({ event_type: "start" }, update("partial"));
    await act(() => vi.advanceTimersByTimeAsync(LOADING_HIDE_DELAY_MS * 3));
    expect(state().is_loading).toBe(true);
  });

  it("listens while mounted and stops listening when unmounted", async () => {
    expect(native.listenerCount(LOADING_INDICATOR_EVENTS)).toBe(1);
    cleanup();
    expect(native.listenerCount(LOADING_INDICATOR_EVENTS)).toBe(0);
    expect(native.logs(2)).toEqual([
      `[useLoadingIndicatorStream] Starting listener for ${LOADING_INDICATOR_EVENTS}`,
      `[useLoadingIndicatorStream] Observable cleanup: Unlistening ${LOADING_INDICATOR_EVENTS}`,
    ]);
  });
});
