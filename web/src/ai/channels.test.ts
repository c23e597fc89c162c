import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  EVENT_BUFFER_MS,
  MAX_BATCH_TEXT,
  createEventObservable,
  getAskAgentListeningEventName,
  getGenerateElementContentListeningEventName,
  getInlineInsertBombsListeningEventName,
  getInlineInsertListeningEventName,
  getReviseContentListeningEventName,
  getRewriteTextNodeListeningEventName,
  getSelectionReplacementListeningEventName,
  getTreeReplacementListeningEventName,
  liveListenerCount,
  subscribeEventBatches,
  type StreamEvent,
} from "./channels";
import { FakeNative } from "@/testing/fake-native";

let native: FakeNative;
beforeEach(() => {
  vi.useFakeTimers();
  native = new FakeNative().install();
});
afterEach(() => {
  native.uninstall();
  vi.useRealTimers();
});

const ID = "ab".repeat(32);

describe("channel names", () => {
  it.each([
    [getInlineInsertListeningEventName, "slate-inline-insert-events"],
    [getInlineInsertBombsListeningEventName, "slate-inline-insert-bombs-events"],
    [getSelectionReplacementListeningEventName, "slate-selection-replacement-events"],
    [getTreeReplacementListeningEventName, "slate-tree-replacement-events"],
    [getRewriteTextNodeListeningEventName, "slate-rewrite-text-node-events"],
    [getReviseContentListeningEventName, "slate-revise-content-events"],
    [getGenerateElementContentListeningEventName, "generate-element-content"],
  ])("%# is the prefix %s, a colon and the editor id", (build, prefix) => {
    expect(build(ID)).toBe(`${prefix}:${ID}`);
    expect(build("cd".repeat(32))).not.toBe(build(ID));
  });

  it("has one agent channel for every document", () => {
    expect(getAskAgentListeningEventName()).toBe("ask-agent-events");
  });
});

describe("batches", () => {
  const channel = `slate-inline-insert-events:${ID}`;
  const deltas = (batch: StreamEvent[]) => batch.map((e) => e.payload.delta);

  it("hands records of one window over as one batch, in order, and skips empty windows", async () => {
    const handler = vi.fn();
    const subscription = subscribeEventBatches(createEventObservable(channel), handler);
    await vi.advanceTimersByTimeAsync(0);
    native.emit(channel, { event_type: "update", delta: "a" });
    native.emit(channel, { event_type: "update", delta: "b" });
    await vi.advanceTimersByTimeAsync(100);
    native.emit(channel, { event_type: "update", delta: "c" });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS - 100);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(deltas(handler.mock.calls[0][0])).toEqual(["a", "b", "c"]);
    expect(handler.mock.calls[0][0][0].event_name).toBe(channel);
    expect(handler.mock.calls[0][1]).toBe(subscription);
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS * 3);
    expect(handler).toHaveBeenCalledTimes(1);
    native.emit(channel, { event_type: "end", delta: null });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS);
    expect(handler).toHaveBeenCalledTimes(2);
    expect(handler.mock.calls[1][0]).toEqual([{ event_name: channel, payload: { event_type: "end", delta: null } }]);
    subscription.unsubscribe();
  });

  it("windows run back to back from the subscription", async () => {
    const handler = vi.fn();
    const subscription = subscribeEventBatches(createEventObservable(channel), handler);
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS - 1);
    native.emit(channel, { event_type: "update", delta: "late in window 1" });
    await vi.advanceTimersByTimeAsync(2);
    native.emit(channel, { event_type: "update", delta: "early in window 2" });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS);
    expect(handler.mock.calls.map((c) => deltas(c[0]))).toEqual([["late in window 1"], ["early in window 2"]]);
    subscription.unsubscribe();
  });

  it("keeps channels apart and gives two subscriptions of one channel every record", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const subs = [
      subscribeEventBatches(createEventObservable(channel), first),
      subscribeEventBatches(createEventObservable(channel), second),
      subscribeEventBatches(createEventObservable("slate-tree-replacement-events:" + ID), other),
    ];
    await vi.advanceTimersByTimeAsync(0);
    native.emit(channel, { event_type: "update", delta: "x" });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS);
    expect(deltas(first.mock.calls[0][0])).toEqual(["x"]);
    expect(deltas(second.mock.calls[0][0])).toEqual(["x"]);
    expect(other).not.toHaveBeenCalled();
    subs.forEach((s) => s.unsubscribe());
  });

  it("delivers nothing after the end and removes the listener, also when the registration completes later", async () => {
    native.deferRegistrations = true;
    const handler = vi.fn();
    const subscription = subscribeEventBatches(createEventObservable(channel), handler);
    subscription.unsubscribe();
    native.completeRegistrations();
    await vi.advanceTimersByTimeAsync(0);
    expect(native.listenerCount(channel)).toBe(0);
    expect(liveListenerCount(channel)).toBe(0);
    native.emit(channel, { event_type: "update", delta: "too late" });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS * 2);
    expect(handler).not.toHaveBeenCalled();
  });

  it("hands a window of much text over in pieces, one per turn, in order, and none after the end", async () => {
    const pieces: (string | null | undefined)[][] = [];
    let turns = 0;
    const handler = vi.fn((batch: StreamEvent[]) => {
      pieces.push(deltas(batch));
      turns += 1;
    });
    const subscription = subscribeEventBatches(createEventObservable(channel), handler);
    await vi.advanceTimersByTimeAsync(0);
    const piece = "x".repeat(100 * 1024);
    for (let i = 0; i < 30; i += 1) native.emit(channel, { event_type: "update", delta: `${i}:${piece}` });
    native.emit(channel, { event_type: "end", delta: null });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS);
    expect(handler).toHaveBeenCalledTimes(1); // the first piece at the window's end, the rest later
    await vi.advanceTimersByTimeAsync(1);
    expect(handler).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(100);
    expect(turns).toBeGreaterThan(10);
    for (const p of pieces) {
      expect(p.reduce((n, d) => n + (d?.length ?? 0), 0)).toBeLessThanOrEqual(MAX_BATCH_TEXT + piece.length + 3);
    }
    const all = pieces.flat();
    expect(all.map((d) => (d ? d.split(":")[0] : d))).toEqual([...Array.from({ length: 30 }, (_, i) => `${i}`), null]);
    subscription.unsubscribe();

    // A handler that ends the subscription is given nothing more.
    const ending = vi.fn((_batch: StreamEvent[], s: { unsubscribe(): void }) => s.unsubscribe());
    subscribeEventBatches(createEventObservable(channel), ending);
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 30; i += 1) native.emit(channel, { event_type: "update", delta: piece });
    await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS * 2);
    expect(ending).toHaveBeenCalledTimes(1);
  });

  it("logs each received record and the unlisten", async () => {
    const subscription = subscribeEventBatches(createEventObservable(channel), () => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(liveListenerCount(channel)).toBe(1);
    native.emit(channel, { event_type: "update", delta: "ok" });
    subscription.unsubscribe();
    const logs = native.logs(2);
    expect(logs[0]).toMatch(
      new RegExp(
        `^\\[createEventObservable\\] Received event ${channel}: \\{"event":"${channel}","id":\\d+,"payload":\\{"event_type":"update","delta":"ok"\\}\\}$`,
      ),
    );
    expect(logs[1]).toBe(`[createEventObservable] Unlistening ${channel}`);
    expect(native.listenerCount(channel)).toBe(0);
    expect(liveListenerCount(channel)).toBe(0);
  });
});
