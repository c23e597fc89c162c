// Test build only: the AI text actions' state for the end-to-end tests, and a
// measuring bench of records → painted text in real editors.
import { useRevisionsStore } from "@/ai/revisions";
import { getRevisionDecorations } from "@/editor-page/decorations";
import { createRoot, type Root } from "react-dom/client";
import { Editable, Slate } from "slate-react";
import { Transforms } from "slate";
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";
import { registerAccessTokenSource } from "@/ai/access-token";
import { getWritingSystemPrompt } from "@/ai/catalogue";
import {
  createEventObservable,
  getInlineInsertListeningEventName,
  liveListenerCount,
  subscribeEventBatches,
} from "@/ai/channels";
import { useInlineBombsSpeedStore, type BombsSpeed } from "@/ai/settings";
import { useInlineMessagesStore } from "@/ai/inline-messages";
import { useLoadingIndicatorStore } from "@/ai/loading-indicator";
import { isStreamRunning } from "@/ai/stream-commands";
import { insertContentEventsHandler } from "@/ai/container-handlers";
import { requestInsertContent } from "@/ai/text-requests";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { listen } from "@/lib/bridge";
import { registerTestHook } from "../register";

function setAccessToken(token: string | null): void {
  registerAccessTokenSource(token === null ? null : async () => token);
}

function loadingState() {
  const { is_loading, content } = useLoadingIndicatorStore.getState();
  return { is_loading, content };
}

function inlineHistory() {
  return useInlineMessagesStore.getState().messages;
}

// ---------------------------------------------------------------------------
// Bench: `streams` editors on screen, each receiving one insertion stream.

interface RecordTiming {
  sent: number;
  received: number;
  released: number;
  painted: number;
  /** performance.now() from the batch's release to the end of applying it. */
  applyMs: number;
  /** performance.now() from the batch's release to the frame after it. */
  editorMs: number;
}

let benchRoot: Root | null = null;
let benchHost: HTMLElement | null = null;

const afterPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

async function benchInsertions(streams: number, prefix: string): Promise<RecordTiming[]> {
  benchRoot?.unmount();
  benchHost?.remove();
  benchHost = document.createElement("div");
  benchHost.id = "ai-bench";
  benchHost.style.cssText = "position:fixed;inset:0;overflow:auto;background:white;z-index:1000;font-size:10px";
  document.body.appendChild(benchHost);
  benchRoot = createRoot(benchHost);
  const editors: DocumentEditor[] = [];
  for (let i = 0; i < streams; i++) {
    // Under the temporary HOME of the run; the autosave of these is not measured.
    const editor = createEditorForFile(`/tmp/${prefix}-${i}.json`);
    editor.children = [{ type: "p", children: [{ text: "prompt" }] } as DocumentElement];
    editors.push(editor);
  }
  benchRoot.render(
    <div style={{ display: "grid", gridTemplateColumns: "repeat(4, 1fr)", gap: 4 }}>
      {editors.map((editor) => (
        <Slate key={editor.id} editor={editor} initialValue={editor.children}>
          <Editable style={{ border: "1px solid #ccc", height: 180, overflow: "hidden", wordBreak: "break-all" }} />
        </Slate>
      ))}
    </div>,
  );
  await afterPaint();
  const timings: RecordTiming[] = [];
  const runs = editors.map(async (editor) => {
    const channel = getInlineInsertListeningEventName(editor.id);
    const received = new Map<string, number>();
    const stopTimes = await listen<{ event_type?: string; delta?: string }>(channel, (event) => {
      if (event.payload.event_type === "update" && event.payload.delta) received.set(event.payload.delta, Date.now());
    });
    const uuid = uuidv4();
    Transforms.insertNodes(
      editor,
      { type: "container", uuid, children: [{ type: "p", children: [{ text: "" }] }] } as DocumentElement,
      { at: [0] },
    );
    const inner = insertContentEventsHandler(editor, uuid);
    let done: () => void = () => undefined;
    const ended = new Promise<void>((resolve) => (done = resolve));
    const subscription = subscribeEventBatches(createEventObservable(channel), (batch, sub) => {
      const released = Date.now();
      const start = performance.now();
      inner(batch, sub);
      const applyMs = performance.now() - start;
      void afterPaint().then(() => {
        const editorMs = performance.now() - start;
        const painted = Date.now();
        for (const event of batch) {
          const delta = event.payload.delta;
          if (event.payload.event_type !== "update" || !delta) continue;
          timings.push({
            sent: Number(delta),
            received: received.get(delta) ?? NaN,
            released,
            painted,
            applyMs,
            editorMs,
          });
        }
        if (sub.closed) done();
      });
    });
    const outcome = await requestInsertContent(channel, uuid, "bench");
    if (outcome === "failed") subscription.unsubscribe();
    await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 2000))]);
    subscription.unsubscribe();
    stopTimes();
  });
  await Promise.all(runs);
  for (const editor of editors) editor.unsubscribeSubscriptions();
  return timings;
}

function unmountBench(): void {
  benchRoot?.unmount();
  benchHost?.remove();
  benchRoot = null;
  benchHost = null;
}

registerTestHook("ai", {
  setAccessToken,
  loadingState,
  inlineHistory,
  isStreamRunning,
  listenerCount: liveListenerCount,
  revisions: () => JSON.parse(JSON.stringify(useRevisionsStore.getState().revisions)),
  revisionMarks: (editor: DocumentEditor) =>
    JSON.parse(JSON.stringify(editor.children.map((node, i) => getRevisionDecorations(node, [i], editor.file_path)))),
  writingPrompt: getWritingSystemPrompt,
  setBombsSpeed: (speed: BombsSpeed) => useInlineBombsSpeedStore.getState().setSpeed(speed),
  dismissToasts: () => toast.dismiss(),
  // The overlays' stores, to show the loading panel and revision marks as a stream leaves them.
  useLoadingIndicatorStore,
  useRevisionsStore,
  benchInsertions,
  unmountBench,
});
