// The registry of the AI commands' streams: which channels have a stream
// running and which document each writes into, the claim a command takes on
// its channel, and how every command's stream is started, settled and ended.
import type { Subscription } from "rxjs";
import { toast } from "sonner";
import type { DocumentEditor } from "@/documents/types";
import { i18n } from "@/i18n";
import { openActionStep, type ActionStep, type TakeBack } from "./action-step";
import { EVENT_BUFFER_MS, createEventObservable, subscribeEventBatches, type EventBatchHandler } from "./channels";
import { useLoadingIndicatorStore } from "./loading-indicator";
import type { RequestOutcome } from "./text-requests";

/**
 * How long after the command's answer its last records have surely reached
 * the handler: they were received before the answer, so the window that
 * holds them closes within one window's length.
 */
export const SETTLE_FLUSH_MS = EVENT_BUFFER_MS + 50;

// Channels with a stream running, each with the document it writes into
// (null for a stream that changes no document). The channel name is per
// action and per document, and its records carry nothing that tells two
// streams apart; and two streams writing into one document would pull its
// blocks from under each other.
const running = new Map<string, string | null>();

export function isStreamRunning(channel: string): boolean {
  return running.has(channel);
}

/** Whether an AI action is writing into the document of this editor id. */
export function isDocumentBeingWritten(documentId: string): boolean {
  for (const writing of running.values()) if (writing === documentId) return true;
  return false;
}

/**
 * False, with the toast, when a request of this kind already runs on this
 * document, or when `writesInto` is given and any AI action is writing into
 * that document.
 */
export function claimChannel(channel: string, writesInto: string | null = null): boolean {
  if (running.has(channel) || (writesInto !== null && isDocumentBeingWritten(writesInto))) {
    toast.error(i18n.t("services.suggestions.request_in_progress"));
    return false;
  }
  running.set(channel, writesInto);
  return true;
}

/** Gives the channel back when the request it was claimed for never started. */
export function releaseChannel(channel: string): void {
  running.delete(channel);
}

/** The stream of an AI command: the handler of its records, its request, and its cleanup. */
export interface StreamParts {
  handler: EventBatchHandler;
  request: () => Promise<RequestOutcome>;
  /** Runs when the request has failed, or answered and no "end" followed. */
  cleanup: (outcome: RequestOutcome) => void;
  /**
   * Takes back what the stream has written so far from its editor, when the
   * writer undoes while it writes, or from a copy of the document, for a save
   * while it writes. Without it the document is put back as it was before the
   * command; with it, what the writer changed meanwhile stays. It changes
   * nothing but the document it is given.
   */
  takeBack?: TakeBack;
}

/**
 * How every AI command starts: claims the channel (see claimChannel; null
 * when it is taken), prepares the command (`prepare` reads the document and
 * may change it, and returns the stream's parts), then starts the stream.
 * With the editor it writes into, everything the command and its stream
 * write is one step of that editor's undo history, recorded once the stream
 * is done; undo while it writes ends the stream and takes back what it
 * wrote. When preparing or starting throws, the channel is given back and
 * the failure goes on to the caller.
 */
export function startStreamCommand(
  channel: string,
  writesInto: DocumentEditor | null,
  prepare: () => StreamParts,
): Subscription | null {
  if (!claimChannel(channel, writesInto?.id ?? null)) return null;
  let stop = () => undefined as void;
  let parts: StreamParts | null = null;
  const step = writesInto
    ? openActionStep(
        writesInto,
        () => {
          parts?.takeBack?.(writesInto);
          stop();
        },
        (target) => parts?.takeBack?.(target),
      )
    : null;
  try {
    parts = step ? step.write(prepare) : prepare();
    const started = startStream(channel, parts, step);
    stop = started.stop;
    return started.subscription;
  } catch (failure) {
    releaseChannel(channel);
    step?.close();
    throw failure;
  }
}

/**
 * Subscribes the handler to the channel, starts the request, and cleans up
 * when it has failed, or answered and no "end" followed: `cleanup` runs, the
 * subscription ends, and the loading panel no longer waits for an end that
 * will not come. The action's step closes when the subscription has ended.
 * A stream stopped by undo keeps its channel until its request has settled,
 * so the rest of its records reach no later request's handler.
 */
function startStream(
  channel: string,
  { handler, request, cleanup }: StreamParts,
  step: ActionStep | null,
): { subscription: Subscription; stop: () => void } {
  const write = step ? step.write.bind(step) : <T>(run: () => T) => run();
  let stopped = false;
  const subscription = subscribeEventBatches(createEventObservable(channel), (batch, own) =>
    write(() => handler(batch, own)),
  );
  subscription.add(() => {
    if (!stopped) running.delete(channel);
    step?.close();
  });
  let cleaned = false;
  const finish = (outcome: RequestOutcome) => {
    if (subscription.closed) return;
    cleaned = true;
    write(() => cleanup(outcome));
    subscription.unsubscribe();
  };
  // Records received before the answer are applied first: they reach the
  // handler within one window.
  void request().then((outcome) => {
    setTimeout(() => {
      if (stopped) running.delete(channel);
      finish(outcome);
      // The loading channel's records of this stream have arrived by now too.
      if (cleaned) useLoadingIndicatorStore.getState().setIsLoading(false);
    }, SETTLE_FLUSH_MS);
  });
  const stop = () => {
    stopped = true;
    subscription.unsubscribe();
  };
  return { subscription, stop };
}
