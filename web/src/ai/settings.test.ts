// Loading and writing the two persisted AI settings.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Settings = typeof import("./settings");

async function load(stored: Record<string, string>): Promise<Settings> {
  localStorage.clear();
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  setItem.mockClear();
  vi.resetModules();
  return import("./settings");
}

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
let setItem: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  error = vi.spyOn(console, "error").mockImplementation(() => undefined);
  setItem = vi.spyOn(Storage.prototype, "setItem");
});
afterEach(() => vi.restoreAllMocks());

const record = (state: unknown, version: unknown = 0) => JSON.stringify({ state, version });
const writes = (key: string) =>
  (setItem.mock.calls as [string, string][]).filter(([k]) => k === key).map(([, v]) => JSON.parse(v));

describe("ai-settings-storage on load", () => {
  const rows: {
    name: string;
    stored?: string;
    model: string;
    warn?: string;
    error?: string;
    written: unknown[];
  }[] = [
    { name: "nothing stored: the default model", model: "gpt-4.1-mini", written: [] },
    { name: "a listed model is taken", stored: record({ selected_model: "o4-mini" }), model: "o4-mini", written: [] },
    {
      name: "a model no longer listed is reset and the reset stored",
      stored: record({ selected_model: "gpt-3" }),
      model: "gpt-4.1-mini",
      warn: "Persisted AI model is no longer valid. Resetting to default.",
      written: [{ state: { selected_model: "gpt-4.1-mini" }, version: 0 }],
    },
    {
      name: "a value that is not a name is reset",
      stored: record({ selected_model: 42 }),
      model: "gpt-4.1-mini",
      warn: "Persisted AI model is no longer valid. Resetting to default.",
      written: [{ state: { selected_model: "gpt-4.1-mini" }, version: 0 }],
    },
    {
      name: "unreadable JSON keeps the initial value",
      stored: "{not json",
      model: "gpt-4.1-mini",
      error: "Error rehydrating settings store:",
      written: [],
    },
    {
      name: "another version is ignored and not overwritten",
      stored: record({ selected_model: "o4-mini" }, 3),
      model: "gpt-4.1-mini",
      written: [],
    },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      const m = await load(row.stored === undefined ? {} : { "ai-settings-storage": row.stored });
      expect(m.useAiSettingsStore.getState().selected_model).toBe(row.model);
      if (row.warn) expect(warn).toHaveBeenCalledWith(row.warn);
      else expect(warn).not.toHaveBeenCalled();
      if (row.error) expect(error.mock.calls[0][0]).toBe(row.error);
      else expect(error).not.toHaveBeenCalled();
      expect(writes("ai-settings-storage")).toEqual(row.written);
    });
  }

  it("setSelectedModel stores a listed name and falls back to the default for others", async () => {
    const m = await load({});
    m.useAiSettingsStore.getState().setSelectedModel("gpt-4.1");
    expect(JSON.parse(localStorage.getItem("ai-settings-storage")!)).toEqual({
      state: { selected_model: "gpt-4.1" },
      version: 0,
    });
    m.useAiSettingsStore.getState().setSelectedModel("gpt-5-ultra");
    expect(warn).toHaveBeenCalledWith(" Attempted to set invalid model: gpt-5-ultra. Falling back to default.");
    expect(JSON.parse(localStorage.getItem("ai-settings-storage")!)).toEqual({
      state: { selected_model: "gpt-4.1-mini" },
      version: 0,
    });
  });
});

describe("inline-bombs-speed on load", () => {
  const rows: { name: string; stored?: string; speed: string; ms: number }[] = [
    { name: "nothing stored: NORMAL, 30000", speed: "NORMAL", ms: 30000 },
    { name: "taken as stored", stored: record({ speed: "SLOW", expiration_time_ms: 60000 }), speed: "SLOW", ms: 60000 },
    // Both fields are taken as they are, without comparing them.
    {
      name: "a mismatched pair stays as stored",
      stored: record({ speed: "FAST", expiration_time_ms: 60000 }),
      speed: "FAST",
      ms: 60000,
    },
    { name: "unreadable JSON keeps the initial values", stored: "]]", speed: "NORMAL", ms: 30000 },
    {
      name: "another version keeps the initial values",
      stored: record({ speed: "SLOW", expiration_time_ms: 60000 }, 1),
      speed: "NORMAL",
      ms: 30000,
    },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      const m = await load(row.stored === undefined ? {} : { "inline-bombs-speed": row.stored });
      const s = m.useInlineBombsSpeedStore.getState();
      expect([s.speed, s.expiration_time_ms]).toEqual([row.speed, row.ms]);
      expect(writes("inline-bombs-speed")).toEqual([]);
    });
  }

  it("setSpeed sets both fields and stores both", async () => {
    const m = await load({});
    for (const [speed, ms] of [
      ["FAST", 10000],
      ["SLOW", 60000],
      ["NORMAL", 30000],
    ] as const) {
      m.useInlineBombsSpeedStore.getState().setSpeed(speed);
      expect(JSON.parse(localStorage.getItem("inline-bombs-speed")!)).toEqual({
        state: { speed, expiration_time_ms: ms },
        version: 0,
      });
    }
  });
});
