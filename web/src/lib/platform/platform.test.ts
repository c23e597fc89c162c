import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as clipboard from "./clipboard";
import * as dialog from "./dialog";
import * as fs from "./fs";
import * as path from "./path";
import * as process from "./process";
import * as shell from "./shell";

// A stand-in for the native bridge that records each call and answers it.
function installBridge(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => answer(cmd, args));
  window.__ZORVI_IPC__ = {
    invoke,
    listen: vi.fn(),
    unlisten: vi.fn(),
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  return invoke;
}

function base64Of(bytes: number[]): string {
  return btoa(String.fromCharCode(...bytes));
}

afterEach(() => {
  delete window.__ZORVI_IPC__;
});

// The engine's own base64 decoder where the web view has one (stood in for by
// Node's), else the decoding by hand: both read every case alike.
const decoders: [string, ((text: string) => Uint8Array) | undefined][] = [
  ["by hand", undefined],
  ["by the engine's decoder", (text) => new Uint8Array(Buffer.from(text, "base64"))],
];

describe.each(decoders)("readTextFile, bytes decoded %s", (_, fromBase64) => {
  beforeEach(() => {
    if (fromBase64) vi.stubGlobal("Uint8Array", Object.assign(class extends Uint8Array {}, { fromBase64 }));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const cases: { name: string; bytes: number[]; text: string }[] = [
    {
      name: "plain UTF-8 with Hangul and an emoji",
      bytes: [0xed, 0x95, 0x9c, 0x20, 0xf0, 0x9f, 0x98, 0x80],
      text: "한 😀",
    },
    { name: "a leading byte-order mark is dropped", bytes: [0xef, 0xbb, 0xbf, 0x7b, 0x7d], text: "{}" },
    { name: "only the first byte-order mark goes", bytes: [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61], text: "\uFEFFa" },
    { name: "invalid sequences become U+FFFD", bytes: [0x61, 0xff, 0x62, 0xc3], text: "a\uFFFDb\uFFFD" },
    { name: "an empty file", bytes: [], text: "" },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const invoke = installBridge(() => base64Of(c.bytes));
      await expect(fs.readTextFile("/ws/a.json")).resolves.toBe(c.text);
      expect(invoke).toHaveBeenCalledWith("plugin:fs|read_text_file", { path: "/ws/a.json" });
    });
  }

  // Document files: what does not decode is refused, never replaced.
  const strict = cases.map((c) => ({ ...c, refused: c.text.includes("\uFFFD") }));
  strict.push(
    { name: "a Latin-1 é", bytes: [0x63, 0x61, 0x66, 0xe9], text: "", refused: true },
    { name: "a character cut short at the end", bytes: [0x61, 0xed, 0x95], text: "", refused: true },
    { name: "a byte-order mark before a bad byte", bytes: [0xef, 0xbb, 0xbf, 0x80], text: "", refused: true },
    { name: "an encoded surrogate", bytes: [0xed, 0xa0, 0x80], text: "", refused: true },
  );
  for (const c of strict) {
    it(`refusing invalid text: ${c.name}`, async () => {
      installBridge(() => base64Of(c.bytes));
      const refusal = new Error("not UTF-8");
      const read = fs.readTextFile("/ws/a.md", { refuseInvalid: () => refusal });
      if (c.refused) await expect(read).rejects.toBe(refusal);
      else await expect(read).resolves.toBe(c.text);
    });
  }

  it("decodes a long file a piece at a time as it decodes it whole", async () => {
    // Pieces of four base64 characters (three bytes): characters and the byte-order mark fall across pieces.
    for (const c of strict) {
      const base64 = base64Of(c.bytes);
      for (const fatal of [false, true]) {
        const whole = fs.textOfBase64(base64, fatal).then(String, (e: unknown) => e instanceof TypeError);
        const pieces = fs.textOfBase64(base64, fatal, 4).then(String, (e: unknown) => e instanceof TypeError);
        expect(await pieces).toBe(await whole);
      }
    }
  });

  it("passes a refusal on as it came", async () => {
    installBridge(() => Promise.reject("forbidden path: /etc/passwd"));
    await expect(fs.readTextFile("/etc/passwd")).rejects.toBe("forbidden path: /etc/passwd");
  });
});

describe("wire form of every wrapper", () => {
  const cases: { call: () => Promise<unknown>; cmd: string; args: Record<string, unknown> }[] = [
    { call: () => fs.exists("/ws/a"), cmd: "plugin:fs|exists", args: { path: "/ws/a" } },
    {
      call: () => fs.mkdir("/ws/d", { recursive: true }),
      cmd: "plugin:fs|mkdir",
      args: { path: "/ws/d", recursive: true },
    },
    { call: () => fs.mkdir("/ws/d"), cmd: "plugin:fs|mkdir", args: { path: "/ws/d", recursive: false } },
    { call: () => fs.readDir("/ws"), cmd: "plugin:fs|read_dir", args: { path: "/ws" } },
    { call: () => fs.readDirEntries("/ws"), cmd: "plugin:fs|read_dir_entries", args: { path: "/ws" } },
    {
      call: () => fs.lstatComponents("/ws", ["d", "a.json"]),
      cmd: "plugin:fs|lstat_components",
      args: { path: "/ws", names: ["d", "a.json"] },
    },
    {
      call: () => fs.writeTextFile("/ws/a.json", "[]"),
      cmd: "plugin:fs|write_text_file",
      args: { path: "/ws/a.json", contents: "[]" },
    },
    {
      call: () => fs.writeTextFile("/ws/a.json", "[]", { createNew: true }),
      cmd: "plugin:fs|write_text_file",
      args: { path: "/ws/a.json", contents: "[]", createNew: true },
    },
    {
      call: () => fs.remove("/ws/d", { recursive: true }),
      cmd: "plugin:fs|remove",
      args: { path: "/ws/d", recursive: true },
    },
    { call: () => fs.rename("/ws/a", "/ws/b"), cmd: "plugin:fs|rename", args: { oldPath: "/ws/a", newPath: "/ws/b" } },
    { call: () => path.join("/ws", "", "a.json"), cmd: "plugin:path|join", args: { paths: ["/ws", "", "a.json"] } },
    {
      call: () => dialog.open({ directory: true, multiple: false }),
      cmd: "plugin:dialog|open",
      args: { directory: true, multiple: false },
    },
    {
      call: () => shell.openUrl("https://example.com"),
      cmd: "plugin:shell|open",
      args: { path: "https://example.com" },
    },
    {
      call: () => clipboard.writeText("# Title"),
      cmd: "plugin:clipboard-manager|write_text",
      args: { text: "# Title" },
    },
    { call: () => process.relaunch(), cmd: "plugin:process|restart", args: {} },
    { call: () => process.exit(2), cmd: "plugin:process|exit", args: { code: 2 } },
  ];
  for (const c of cases) {
    it(`${c.cmd} ${JSON.stringify(c.args)}`, async () => {
      const invoke = installBridge(() => null);
      await c.call();
      expect(invoke).toHaveBeenCalledTimes(1);
      expect(invoke).toHaveBeenCalledWith(c.cmd, c.args);
    });
  }
});
