import { errorText } from "./errors";
// The page's end of the command bridge. The native shell injects its bridge
// into our own pages; everything in the interface calls native code through
// these three functions.

export type EventCallback<T> = (event: { event: string; id: number; payload: T }) => void;
export type UnlistenFn = () => void;

interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventCallback<unknown>): Promise<() => Promise<unknown>>;
  unlisten(event: string, eventId: number): Promise<unknown>;
}

declare global {
  interface Window {
    __ZORVI_IPC__?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const b = window.__ZORVI_IPC__;
  if (!b) throw new Error("The native bridge is not available");
  return b;
}

/** Calls a native command; resolves with its JSON answer, rejects with its error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const stop = await bridge().listen(event, handler as EventCallback<unknown>);
  return () => {
    void stop();
  };
}

/** Ends a subscription by its id (the `id` of the events it received). */
export function unlisten(event: string, eventId: number): Promise<void> {
  return bridge().unlisten(event, eventId) as Promise<void>;
}
