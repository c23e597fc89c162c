// The loading panel: a small box at the bottom right of the editor page that
// shows the raw answer text while a text command streams. It listens to the
// one channel every text command reports its progress on.
import { useEffect, useState } from "react";
import { LoaderIcon, XIcon } from "lucide-react";
import { Observable, bufferTime, filter } from "rxjs";
import { create } from "zustand";
import { listen, type UnlistenFn } from "@/lib/bridge";
import { logDebug } from "@/lib/log";
import type { StreamEventPayload } from "./channels";

export const LOADING_INDICATOR_EVENTS = "loading-indicator-events";
export const LOADING_EVENT_BUFFER_MS = 300;
export const LOADING_HIDE_DELAY_MS = 5000;
export const LOADING_PANEL_DEBOUNCE_MS = 50;
/** The panel keeps this many UTF-16 code units of earlier text. */
export const LOADING_CONTENT_LIMIT = 600;

/** The last `limit` UTF-16 code units, without a broken surrogate pair at the front. */
function lastUnits(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const tail = text.slice(-limit);
  const first = tail.charCodeAt(0);
  return first >= 0xdc00 && first <= 0xdfff ? tail.slice(1) : tail;
}

export interface LoadingIndicatorState {
  is_loading: boolean;
  content: string;
  appendContent: (text: string) => void;
  clearContent: () => void;
  setIsLoading: (is_loading: boolean) => void;
}

export const useLoadingIndicatorStore = create<LoadingIndicatorState>()((set) => ({
  is_loading: false,
  content: "",
  appendContent: (text) => set((state) => ({ content: lastUnits(state.content + text, LOADING_CONTENT_LIMIT) })),
  clearContent: () => set({ content: "" }),
  setIsLoading: (is_loading) => set({ is_loading }),
}));

/** The payloads of the loading channel; each subscription registers its own listener. */
export const loadingIndicatorObservable = new Observable<StreamEventPayload>((subscriber) => {
  let ended = false;
  let unlisten: UnlistenFn | null = null;
  void logDebug(`[useLoadingIndicatorStream] Starting listener for ${LOADING_INDICATOR_EVENTS}`);
  listen<StreamEventPayload>(LOADING_INDICATOR_EVENTS, (event) => {
    if (!ended) subscriber.next(event.payload);
  }).then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    ended = true;
    void logDebug(`[useLoadingIndicatorStream] Observable cleanup: Unlistening ${LOADING_INDICATOR_EVENTS}`);
    if (unlisten) {
      unlisten();
      unlisten = null;
    }
  };
});

/** Applies one 300 ms batch of the loading channel to the store. */
export function applyLoadingBatch(batch: readonly StreamEventPayload[]): void {
  const store = useLoadingIndicatorStore.getState();
  if (batch.some((payload) => payload.event_type === "end")) {
    // Each end hides the panel once its time is up; nothing cancels it.
    setTimeout(() => useLoadingIndicatorStore.getState().setIsLoading(false), LOADING_HIDE_DELAY_MS);
  } else if (batch.some((payload) => payload.event_type === "start")) {
    store.setIsLoading(true);
  }
  const text = batch.map((payload) => (typeof payload.delta === "string" ? payload.delta : "")).join("");
  store.appendContent(text);
}

export function useLoadingIndicatorStream(): void {
  useEffect(() => {
    console.debug("[useLoadingIndicatorStream] Setting up listener via useEffect");
    const subscription = loadingIndicatorObservable
      .pipe(
        bufferTime(LOADING_EVENT_BUFFER_MS),
        filter((batch) => batch.length > 0),
      )
      .subscribe(applyLoadingBatch);
    return () => {
      console.debug("[useLoadingIndicatorStream] useEffect cleanup: Unsubscribing.");
      subscription.unsubscribe();
    };
  }, []);
}

function useDebounced<T>(value: T, delayMs: number): T {
  const [debounced, setDebounced] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setDebounced(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return debounced;
}

export interface ResponseLoadingPanelViewProps {
  is_visible: boolean;
  onCloseButtonClick: () => void;
  debouncedContent: string;
}

export function ResponseLoadingPanelView({
  is_visible,
  onCloseButtonClick,
  debouncedContent,
}: ResponseLoadingPanelViewProps) {
  return (
    <div
      data-testid="response-loading-panel"
      className={`response-loading-container w-80 h-30 ${is_visible ? "visible" : "hidden"}`}
    >
      <button
        type="button"
        data-testid="response-loading-close"
        aria-label="Close"
        className="size-4 cursor-pointer hover:text-blue-500"
        onClick={onCloseButtonClick}
      >
        <XIcon className="size-4" />
      </button>
      {/* The latest lines stay in view beside the spinner: what does not fit the panel is cut off at its top. The
          text keeps a steady colour, so that it reads well at every moment of a stream. */}
      <p
        data-testid="response-loading-text"
        className="flex min-h-0 w-full flex-1 gap-1 overflow-hidden text-sm text-muted-foreground"
      >
        <LoaderIcon size={20} className="shrink-0 animate-spin" />
        <span className="flex min-h-0 flex-1 flex-col justify-end overflow-hidden">
          <span className="block">{debouncedContent}</span>
        </span>
      </p>
    </div>
  );
}

export function ResponseLoadingPanel() {
  const content = useLoadingIndicatorStore((state) => state.content);
  const is_loading = useLoadingIndicatorStore((state) => state.is_loading);
  const debouncedContent = useDebounced(content, LOADING_PANEL_DEBOUNCE_MS);
  const close = () => {
    const store = useLoadingIndicatorStore.getState();
    store.setIsLoading(false);
    store.clearContent();
  };
  return (
    <ResponseLoadingPanelView is_visible={is_loading} onCloseButtonClick={close} debouncedContent={debouncedContent} />
  );
}
