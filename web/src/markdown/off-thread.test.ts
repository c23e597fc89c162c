import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));

import { loadDocument, saveDocument } from "@/documents/files";
import type { DocumentNode } from "@/documents/types";
import { readTextFile, writeTextFile } from "@/lib/platform/fs";
import { answerMarkdownRequest, markdownToDocument, type MarkdownReply, type MarkdownRequest } from "./file-conversion";
import {
  MARKDOWN_WORKER_TIMEOUT_MS,
  readMarkdownFile,
  setMarkdownWorkerFactory,
  writeMarkdownFile,
  type WorkerLike,
} from "./off-thread";
import { serializeToMarkdownFile } from "./serialize";
import { mixedText } from "./test-texts";

/**
 * A worker in the page: messages are copied as the browser copies them and
 * answered later, in order, by the worker's own handler.
 */
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent<MarkdownReply>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  received: MarkdownRequest[] = [];
  terminated = false;
  constructor(private readonly mode: "answer" | "silent" | "fail-to-load" = "answer") {
    if (mode === "fail-to-load") setTimeout(() => this.onerror?.(new Event("error")), 0);
  }
  postMessage(message: MarkdownRequest): void {
    const copy = structuredClone(message);
    this.received.push(copy);
    if (this.mode !== "answer") return;
    setTimeout(() => {
      if (!this.terminated)
        this.onmessage?.(new MessageEvent("message", { data: structuredClone(answerMarkdownRequest(copy)) }));
    }, 0);
  }
  terminate(): void {
    this.terminated = true;
  }
}

const texts = [
  "# Title\n\nSome **bold *nested*** text with https://example.com/a_b?x=1&y=2 and a  \nbreak.",
  "- a\n- b\n\n* c\n\n1. x\n2) y",
  "| a | b |\n| --- | --- |\n| 1 | 2 |",
  "```\ncode\n```\n\n> quote [^1]\n\n[^1]: note",
  "",
  mixedText(3, 8_000),
  mixedText(4, 8_000),
];

afterEach(() => {
  setMarkdownWorkerFactory(null);
  vi.useRealTimers();
});

describe("Markdown files through the worker and on the page", () => {
  it("with no Worker in the page, the same functions run here", async () => {
    setMarkdownWorkerFactory(() => null);
    for (const text of texts) {
      const document = await readMarkdownFile(text);
      expect(document).toEqual(markdownToDocument(text));
      expect(await writeMarkdownFile(document)).toBe(serializeToMarkdownFile(document));
    }
  });

  it("the worker's answers equal the page's, each request getting its own", async () => {
    const worker = new FakeWorker();
    setMarkdownWorkerFactory(() => worker);
    const documents = await Promise.all(texts.map((text) => readMarkdownFile(text)));
    expect(documents).toEqual(texts.map((text) => markdownToDocument(text)));
    const written = await Promise.all(documents.map((document) => writeMarkdownFile(document)));
    expect(written).toEqual(documents.map((document) => serializeToMarkdownFile(document)));
    expect(worker.received.map((request) => request.kind)).toEqual([
      ...texts.map(() => "read"),
      ...texts.map(() => "write"),
    ]);
  });

  it("a worker whose script does not load leaves every request to the page", async () => {
    const worker = new FakeWorker("fail-to-load");
    setMarkdownWorkerFactory(() => worker);
    const first = readMarkdownFile(texts[0]);
    expect(await first).toEqual(markdownToDocument(texts[0]));
    expect(worker.terminated).toBe(true);
    expect(await writeMarkdownFile(markdownToDocument(texts[1]))).toBe(
      serializeToMarkdownFile(markdownToDocument(texts[1])),
    );
    expect(worker.received).toHaveLength(1);
  });

  it("a worker that never answers is given up after its time limit", async () => {
    vi.useFakeTimers();
    const worker = new FakeWorker("silent");
    setMarkdownWorkerFactory(() => worker);
    const read = readMarkdownFile(texts[1]);
    await vi.advanceTimersByTimeAsync(MARKDOWN_WORKER_TIMEOUT_MS);
    expect(await read).toEqual(markdownToDocument(texts[1]));
  });

  it("a document without a JSON form is written on the page", async () => {
    const worker = new FakeWorker();
    setMarkdownWorkerFactory(() => worker);
    const paragraph: Record<string, unknown> = { type: "p", children: [{ text: "x" }] };
    paragraph.self = paragraph;
    const document = [paragraph] as unknown as DocumentNode[];
    expect(await writeMarkdownFile(document)).toBe("x\n\n");
    // The worker is still used for the next request.
    expect(await readMarkdownFile("y")).toEqual([{ type: "p", children: [{ text: "y" }] }]);
    expect(worker.received).toHaveLength(1);
  });
});

describe("Markdown document files", () => {
  it("are read and written through the worker, writes of one path in order", async () => {
    const worker = new FakeWorker();
    setMarkdownWorkerFactory(() => worker);
    vi.mocked(readTextFile).mockResolvedValue("# a\n\nb");
    const write = vi.mocked(writeTextFile);
    write.mockReset();
    write.mockResolvedValue(undefined);
    expect(await loadDocument("/ws/doc.md")).toEqual([
      { type: "h1", children: [{ text: "a" }] },
      { type: "p", children: [{ text: "b" }] },
    ]);
    const saves = ["one", "two", "three"].map((text) =>
      saveDocument("/ws/doc.md", [{ type: "p", children: [{ text }] }]),
    );
    await Promise.all(saves);
    expect(write.mock.calls).toEqual([
      ["/ws/doc.md", "one\n\n"],
      ["/ws/doc.md", "two\n\n"],
      ["/ws/doc.md", "three\n\n"],
    ]);
    expect(worker.received.map((request) => request.kind)).toEqual(["read", "write", "write", "write"]);
  });
});
