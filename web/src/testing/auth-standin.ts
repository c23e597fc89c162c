// Starts the local auth stand-in (standins/auth-server.mjs) on a free port for
// unit tests that drive the real authentication client against it.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";

// Tests run with the web folder as working directory.
const SERVER = resolve(process.cwd(), "../standins/auth-server.mjs");

export interface AuthStandIn {
  url: string;
  control: <T = unknown>(path: string, body?: unknown) => Promise<T>;
  counters: () => Promise<Record<string, number>>;
  secrets: () => Promise<{ kind: string; value: string }[]>;
  requests: () => Promise<{ method: string; path: string; headers: Record<string, string>; body: string }[]>;
  stop: () => Promise<void>;
}

export async function startAuthStandIn(): Promise<AuthStandIn> {
  const child: ChildProcess = spawn(process.execPath, [SERVER], {
    env: { ...process.env, PORT: "0", EXIT_WITH_STDIN: "1" },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let out = "";
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`auth stand-in did not start: ${out}`)), 10000);
    child.stdout!.on("data", (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.stderr!.on("data", (d) => (out += d));
    child.on("exit", (code) => reject(new Error(`auth stand-in exited ${code}: ${out}`)));
  });
  const url = `http://127.0.0.1:${port}`;
  const control = async <T>(path: string, body?: unknown): Promise<T> => {
    const res = await fetch(url + path, {
      method: body === undefined ? "GET" : "POST",
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return (res.status === 204 ? null : await res.json()) as T;
  };
  return {
    url,
    control,
    counters: () => control("/__control/counters"),
    secrets: () => control("/__control/secrets"),
    requests: () => control("/__control/requests"),
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      }),
  };
}

/** A stand-in for the native bridge: records log records and deep-link listeners. */
export function installFakeBridge() {
  const logs: { level: number; message: string }[] = [];
  const listeners = new Map<string, ((e: { event: string; id: number; payload: unknown }) => void)[]>();
  let nextId = 1;
  window.__ZORVI_IPC__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === "plugin:log|log") logs.push({ level: args.level as number, message: String(args.message) });
      return null;
    },
    listen: async (event: string, handler: (e: { event: string; id: number; payload: unknown }) => void) => {
      const list = listeners.get(event) ?? [];
      list.push(handler);
      listeners.set(event, list);
      return async () => {
        const now = listeners.get(event) ?? [];
        listeners.set(
          event,
          now.filter((h) => h !== handler),
        );
      };
    },
    unlisten: async () => null,
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  return {
    logs,
    messages: () => logs.map((l) => l.message),
    listenerCount: (event: string) => (listeners.get(event) ?? []).length,
    emit: (event: string, payload: unknown) => {
      for (const h of listeners.get(event) ?? []) h({ event, id: nextId++, payload });
    },
  };
}
