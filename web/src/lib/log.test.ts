import { beforeEach, describe, expect, it, vi } from "vitest";

// A plain function, not a spy: a spy takes hold of the promises it returns,
// which would hide an unhandled rejection.
const bridge = vi.hoisted(() => ({
  calls: [] as [string, Record<string, unknown> | undefined][],
  answer: (): Promise<unknown> => Promise.resolve(null),
}));
vi.mock("@/lib/bridge", () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => {
    bridge.calls.push([cmd, args]);
    return bridge.answer();
  },
}));

import { LogLevel, locationFromStack, logDebug, logError, logInfo, logWarn, writeLog } from "@/lib/log";

describe("locationFromStack", () => {
  const app = "zorvi-app://localhost/assets/index-4f2a.js";
  it.each([
    {
      name: "V8 form, named caller",
      stack: [
        "Error",
        "    at writeLog (http://localhost:1420/src/lib/log.ts:40:20)",
        "    at logInfo (http://localhost:1420/src/lib/log.ts:60:10)",
        "    at saveDocument (http://localhost:1420/src/doc.ts:12:7)",
        "    at onClick (http://localhost:1420/src/page.tsx:3:1)",
      ].join("\n"),
      expected: "saveDocument@http://localhost:1420/src/doc.ts:12:7",
    },
    {
      name: "V8 form, async caller",
      stack: "Error\n  at writeLog (a.js:1:1)\n  at logWarn (a.js:2:2)\n  at async loadFile (b.js:30:4)",
      expected: "async loadFile@b.js:30:4",
    },
    {
      name: "V8 form, anonymous caller",
      stack: "Error\n  at writeLog (a.js:1:1)\n  at logWarn (a.js:2:2)\n  at http://localhost:1420/src/x.ts:8:9",
      expected: "<anonymous>@http://localhost:1420/src/x.ts:8:9",
    },
    {
      name: "V8 form with a message",
      stack: "Error: boom\n  at writeLog (a.js:1:1)\n  at logWarn (a.js:2:2)\n  at run (c.js:5:6)",
      expected: "run@c.js:5:6",
    },
    { name: "V8 form without a caller frame", stack: "Error\n  at writeLog (a.js:1:1)\n  at logWarn (a.js:2:2)" },
    {
      name: "V8 form with an unreadable frame",
      stack: "Error\n  at writeLog (a.js:1:1)\n  at logWarn (a.js:2:2)\n  at <eval>",
    },
    {
      name: "@ form (WebKit)",
      stack: `writeLog@${app}:1:100\nlogInfo@${app}:1:200\nsaveDocument@${app}:1:300\nglobal code@${app}:1:400`,
      expected: `saveDocument@${app}:1:300`,
    },
    {
      name: "@ form skips native and anonymous frames",
      stack: `writeLog@${app}:1:100\nlogInfo@${app}:1:200\nforEach@[native code]\n@${app}:1:250\nrun@${app}:2:5`,
      expected: `run@${app}:2:5`,
    },
    {
      name: "@ form keeps an @ inside the address",
      stack: "writeLog@http://h/a.js:1:1\nlogInfo@http://h/a.js:1:2\nopen@http://h/@fs/b.js:3:4",
      expected: "open@http://h/@fs/b.js:3:4",
    },
    {
      name: "@ form without a third frame",
      stack: `writeLog@${app}:1:100\nlogInfo@${app}:1:200\nforEach@[native code]`,
    },
    { name: "no stack", stack: undefined },
    { name: "empty stack", stack: "" },
  ])("$name", ({ stack, expected }) => {
    expect(locationFromStack(stack)).toBe(expected);
  });
});

describe("log functions", () => {
  beforeEach(() => {
    bridge.calls = [];
    bridge.answer = () => Promise.resolve(null);
  });

  it.each([
    { fn: logError, level: LogLevel.Error, number: 5 },
    { fn: logWarn, level: LogLevel.Warn, number: 4 },
    { fn: logInfo, level: LogLevel.Info, number: 3 },
    { fn: logDebug, level: LogLevel.Debug, number: 2 },
  ])("$fn.name sends level $number with the caller's location", async ({ fn, level, number }) => {
    expect(level).toBe(number);
    function callerOfTheLog() {
      return fn("[insertContentCommand] error: x", { ignored: true });
    }
    await callerOfTheLog();
    expect(bridge.calls).toHaveLength(1);
    const [cmd, args] = bridge.calls[0];
    expect(cmd).toBe("plugin:log|log");
    expect(Object.keys(args ?? {}).sort()).toEqual(["level", "location", "message"]);
    expect(args).toMatchObject({ level: number, message: "[insertContentCommand] error: x" });
    expect(String(args?.location)).toMatch(/^callerOfTheLog@.*log\.test\.ts:\d+:\d+$/);
  });

  it("writeLog settles when the call is answered and sends no location it cannot find", async () => {
    let answer!: (value: unknown) => void;
    bridge.answer = () => new Promise((resolve) => (answer = resolve));
    // An engine that gives no stack text.
    const RealError = globalThis.Error;
    globalThis.Error = class extends RealError {
      constructor(message?: string) {
        super(message);
        Object.defineProperty(this, "stack", { value: undefined });
      }
    } as ErrorConstructor;
    let settled = false;
    let pending: Promise<void>;
    try {
      pending = writeLog(LogLevel.Warn, "plain").then(() => {
        settled = true;
      });
    } finally {
      globalThis.Error = RealError;
    }
    await Promise.resolve();
    expect(settled).toBe(false);
    answer(null);
    await pending;
    expect(settled).toBe(true);
    expect(bridge.calls).toEqual([["plugin:log|log", { level: 4, message: "plain" }]]);
  });

  it("a rejected log call does not become an unhandled rejection, and still rejects for those who wait", async () => {
    bridge.answer = () => Promise.reject("plugin:log|log not allowed");
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      const answered = logError("lost");
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(unhandled).not.toHaveBeenCalled();
      await expect(answered).rejects.toBe("plugin:log|log not allowed");
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });
});
