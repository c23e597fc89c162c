// For unit tests: a native side behind the page's real bridge client. It
// records every call, answers commands by a script, holds listeners by event
// name and delivers emitted records to them the way the shell does.
import { afterEach, beforeEach, vi } from "vitest";
import { registerAccessTokenSource } from "@/ai/access-token";
import { EVENT_BUFFER_MS } from "@/ai/channels";
import { SETTLE_FLUSH_MS } from "@/ai/stream-commands";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";

type Listener = { id: number; handler: (event: { event: string; id: number; payload: unknown }) => void };

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Deferred {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export class FakeNative {
  calls: RecordedCall[] = [];
  /** Answers by command name: a value, a rejection text (`{ reject }`) or "hold" (the test settles it). */
  answers = new Map<string, { value?: unknown; reject?: unknown } | "hold">();
  held: Deferred[] = [];
  /** Makes every listen registration wait until `completeRegistrations` runs. */
  deferRegistrations = false;
  private pendingRegistrations: (() => void)[] = [];
  private listeners = new Map<string, Listener[]>();
  private nextId = 1;

  install(): this {
    window.__ZORVI_IPC__ = {
      invoke: (cmd, args = {}) => this.invoke(cmd, args),
      listen: (event, handler) => this.listen(event, handler),
      unlisten: async (event, id) => this.remove(event, id),
    };
    return this;
  }

  uninstall(): void {
    delete window.__ZORVI_IPC__;
  }

  private invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    if (cmd.startsWith("plugin:")) return Promise.resolve(null);
    const answer = this.answers.get(cmd);
    if (answer === "hold") return new Promise((resolve, reject) => this.held.push({ resolve, reject }));
    if (answer && "reject" in answer && answer.reject !== undefined) return Promise.reject(answer.reject);
    return Promise.resolve(answer?.value ?? null);
  }

  private listen(event: string, handler: Listener["handler"]): Promise<() => Promise<unknown>> {
    const id = this.nextId++;
    const register = () => {
      const list = this.listeners.get(event) ?? [];
      list.push({ id, handler });
      this.listeners.set(event, list);
    };
    const stop = async () => this.remove(event, id);
    if (!this.deferRegistrations) {
      register();
      return Promise.resolve(stop);
    }
    return new Promise((resolve) =>
      this.pendingRegistrations.push(() => {
        register();
        resolve(stop);
      }),
    );
  }

  completeRegistrations(): void {
    for (const done of this.pendingRegistrations.splice(0)) done();
  }

  private remove(event: string, id: number): void {
    const list = (this.listeners.get(event) ?? []).filter((l) => l.id !== id);
    if (list.length > 0) this.listeners.set(event, list);
    else this.listeners.delete(event);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.length ?? 0;
  }

  emit(event: string, payload: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) {
      listener.handler({ event, id: listener.id, payload: JSON.parse(JSON.stringify(payload)) });
    }
  }

  /** The commands that are not plug-in calls (the AI commands). */
  commands(): RecordedCall[] {
    return this.calls.filter((call) => !call.cmd.startsWith("plugin:"));
  }

  /** The messages of "plugin:log|log" calls at the given level (5 error, 2 debug). */
  logs(level?: number): string[] {
    return this.calls
      .filter((call) => call.cmd === "plugin:log|log" && (level === undefined || call.args.level === level))
      .map((call) => String(call.args.message));
  }
}

/**
 * What the AI action tests share: fake timers, a fresh native side with the
 * access token "token" before each test; after it every held command
 * answered, the streams settled, the editors made here unsubscribed and
 * everything put back. Call once at the top of a test file.
 */
export function useFakeNative(defaultPath = "/ws/doc.json") {
  const made: DocumentEditor[] = [];
  const fixture = {
    native: new FakeNative(),
    /** An editor of the file with these children, unsubscribed after the test. */
    makeEditor(children: unknown[], path = defaultPath): DocumentEditor {
      const editor = createEditorForFile(path);
      editor.children = children as DocumentElement[];
      made.push(editor);
      return editor;
    },
    /** Emits the records as the native side would, then lets one batching window pass. */
    async stream(channel: string, ...records: object[]): Promise<void> {
      for (const record of records) fixture.native.emit(channel, record);
      await vi.advanceTimersByTimeAsync(EVENT_BUFFER_MS);
    },
  };
  beforeEach(() => {
    vi.useFakeTimers();
    fixture.native = new FakeNative().install();
    registerAccessTokenSource(async () => "token");
  });
  afterEach(async () => {
    for (const held of fixture.native.held.splice(0)) held.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS * 2);
    for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
    fixture.native.uninstall();
    registerAccessTokenSource(null);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return fixture;
}
