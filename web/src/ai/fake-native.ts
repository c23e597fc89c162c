// For unit tests: a native side behind the page's real bridge client. It
// records every call, answers commands by a script, holds listeners by event
// name and delivers emitted records to them the way the shell does.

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
