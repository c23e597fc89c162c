// Event channels of the AI actions and the plumbing through which every
// action receives its stream: one observable per channel, and a subscription
// that hands the records to a handler in 300 ms batches.
import { Observable, bufferTime, filter, type Subscription } from "rxjs";
import { listen, type UnlistenFn } from "@/lib/bridge";
import { logDebug } from "@/lib/log";

/** What the native side writes on a channel, as the page reads it. */
export interface StreamEventPayload {
  event_type?: string;
  delta?: string | null;
  item_id?: string;
  function_id?: string;
  function_name?: string;
  function_arguments?: string;
}

export interface StreamEvent {
  event_name: string;
  payload: StreamEventPayload;
}

export const EVENT_BUFFER_MS = 300;

export type EventBatchHandler = (batch: StreamEvent[], subscription: Subscription) => void;

const perDocument = (prefix: string) => (editorId: string) => `${prefix}:${editorId}`;

export const getInlineInsertListeningEventName = perDocument("slate-inline-insert-events");
export const getInlineInsertBombsListeningEventName = perDocument("slate-inline-insert-bombs-events");
export const getSelectionReplacementListeningEventName = perDocument("slate-selection-replacement-events");
export const getTreeReplacementListeningEventName = perDocument("slate-tree-replacement-events");
export const getRewriteTextNodeListeningEventName = perDocument("slate-rewrite-text-node-events");
export const getReviseContentListeningEventName = perDocument("slate-revise-content-events");
export const getGenerateElementContentListeningEventName = perDocument("generate-element-content");
export const getAskAgentListeningEventName = () => "ask-agent-events";

// Listener registrations held by live subscriptions, by channel.
const live = new Map<string, number>();

/** How many listener registrations of the channel are held by live subscriptions. */
export function liveListenerCount(eventName: string): number {
  return live.get(eventName) ?? 0;
}

function count(eventName: string, by: number): void {
  const next = (live.get(eventName) ?? 0) + by;
  if (next > 0) live.set(eventName, next);
  else live.delete(eventName);
}

/**
 * One channel as an observable. Each subscription registers its own
 * listener; ending the subscription removes it as soon as the registration
 * has completed, also when it ends before that.
 */
export function createEventObservable(eventName: string): Observable<StreamEvent> {
  return new Observable<StreamEvent>((subscriber) => {
    let ended = false;
    let unlisten: UnlistenFn | null = null;
    listen<StreamEventPayload>(eventName, (event) => {
      if (ended) return;
      void logDebug(`[createEventObservable] Received event ${eventName}: ${JSON.stringify(event)}`);
      subscriber.next({ event_name: eventName, payload: event.payload });
    }).then(
      (stop) => {
        if (ended) {
          stop();
        } else {
          unlisten = stop;
          count(eventName, 1);
        }
      },
      // A failed registration is not the subscriber's concern: it just hears nothing.
      () => undefined,
    );
    return () => {
      ended = true;
      void logDebug(`[createEventObservable] Unlistening ${eventName}`);
      if (unlisten) {
        unlisten();
        unlisten = null;
        count(eventName, -1);
      }
    };
  });
}

/**
 * The most record text (deltas and function arguments) a handler is given at
 * once: a window that holds more reaches it in pieces of about this much, one
 * per turn of the page's event loop, so a flood never holds the page for long.
 */
export const MAX_BATCH_TEXT = 256 * 1024;

function textOf(event: StreamEvent): number {
  return (event.payload.delta?.length ?? 0) + (event.payload.function_arguments?.length ?? 0);
}

/** The window's records in order, cut into pieces of at most MAX_BATCH_TEXT of text (a longer record alone). */
function pieces(batch: StreamEvent[]): StreamEvent[][] {
  const out: StreamEvent[][] = [];
  let piece: StreamEvent[] = [];
  let text = 0;
  for (const event of batch) {
    const size = textOf(event);
    if (piece.length > 0 && text + size > MAX_BATCH_TEXT) {
      out.push(piece);
      piece = [];
      text = 0;
    }
    piece.push(event);
    text += size;
  }
  if (piece.length > 0) out.push(piece);
  return out;
}

/**
 * Subscribes through back-to-back 300 ms windows; non-empty windows reach the
 * handler, a large one in pieces (MAX_BATCH_TEXT), in order. Nothing reaches
 * it once the subscription has ended.
 */
export function subscribeEventBatches(observable: Observable<StreamEvent>, handler: EventBatchHandler): Subscription {
  const waiting: StreamEvent[][] = [];
  let scheduled = false;
  const next = () => {
    scheduled = false;
    const piece = waiting.shift();
    if (!piece || subscription.closed) {
      waiting.length = 0;
      return;
    }
    handler(piece, subscription);
    if (waiting.length > 0 && !subscription.closed) {
      scheduled = true;
      setTimeout(next, 0);
    } else if (subscription.closed) {
      waiting.length = 0;
    }
  };
  const subscription: Subscription = observable
    .pipe(
      bufferTime(EVENT_BUFFER_MS),
      filter((batch) => batch.length > 0),
    )
    .subscribe((batch) => {
      waiting.push(...pieces(batch));
      if (!scheduled) next();
    });
  return subscription;
}
