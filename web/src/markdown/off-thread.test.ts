import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));

import type { DocumentNode } from "@/documents/types";
import { readTextFile, writeTextFile } from "@/lib/platform/fs";
import { koreanText, mixedText, plainText } from "@/testing/fixtures/markdown-texts";
import { loadDocument, saveDocument } from "@/workspace/document-files";
import {
  answerMarkdownRequest,
  DOCUMENT_PIECE_CHARS,
  documentPieces,
  markdownToDocument,
  type MarkdownReply,
  type MarkdownRequest,
  packPieces,
  unpackPieces,
} from "./file-conversion";
import {
  joinDocumentPieces,
  MARKDOWN_WORKER_TIMEOUT_MS,
  markdownConversionPlace,
  readMarkdownFile,
  setMarkdownWorkerFactory,
  writeMarkdownFile,
  type WorkerLike,
} from "./off-thread";
import { serializeToMarkdownFile } from "./serialize-file";

/**
 * A worker in the page: messages are copied as the browser copies them and
 * answered later, in order, by the worker's own handler ("answer"), with an
 * error ("error"), never ("silent"), or when the test says so ("manual").
 */
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent<MarkdownReply>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  received: MarkdownRequest[] = [];
  replies: MarkdownReply[] = [];
  terminated = false;
  constructor(private readonly mode: "answer" | "error" | "silent" | "manual" | "fail-to-load" = "answer") {
    if (mode === "fail-to-load") setTimeout(() => this.onerror?.(new Event("error")), 0);
  }
  postMessage(message: MarkdownRequest): void {
    const copy = structuredClone(message);
    this.received.push(copy);
    if (this.mode === "answer" || this.mode === "error") setTimeout(() => this.answer(copy), 0);
  }
  /** Answers the request received at `index` now. */
  deliver(index: number): void {
    this.answer(this.received[index]);
  }
  private answer(request: MarkdownRequest): void {
    if (this.terminated) return;
    const reply: MarkdownReply =
      this.mode === "error"
        ? { id: request.id, kind: "error", message: "Maximum call stack size exceeded" }
        : answerMarkdownRequest(request);
    this.replies.push(reply);
    this.onmessage?.(new MessageEvent("message", { data: structuredClone(reply) }));
  }
  terminate(): void {
    this.terminated = true;
  }
}

/** Runs every waiting microtask, and no task. */
async function settleMicrotasks(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

function piecesOf(reply: MarkdownReply | undefined): string[] {
  if (reply?.kind !== "read") throw new Error(`not a read answer: ${reply?.kind}`);
  return unpackPieces(reply.json, reply.ends);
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
  it("are read (a long one) and written through the worker, writes of one path in order; a short one is read on the page", async () => {
    const worker = new FakeWorker();
    setMarkdownWorkerFactory(() => worker);
    vi.mocked(readTextFile).mockResolvedValue("# a\n\nb");
    const write = vi.mocked(writeTextFile);
    write.mockReset();
    write.mockResolvedValue(undefined);
    expect(await loadDocument("/ws/short.md")).toEqual([
      { type: "h1", children: [{ text: "a" }] },
      { type: "p", children: [{ text: "b" }] },
    ]);
    expect(worker.received).toEqual([]);
    const long = `# a\n\n${"b".repeat(100 * 1024)}`;
    vi.mocked(readTextFile).mockResolvedValue(long);
    expect(await loadDocument("/ws/doc.md")).toEqual([
      { type: "h1", children: [{ text: "a" }] },
      { type: "p", children: [{ text: "b".repeat(100 * 1024) }] },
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

const paragraph = (text: string): DocumentNode => ({ type: "p", children: [{ text }] });
/** A paragraph whose JSON text is exactly `length` characters. */
const paragraphOfLength = (length: number): DocumentNode =>
  paragraph("x".repeat(length - JSON.stringify(paragraph("")).length));

describe("A read document in pieces", () => {
  const limit = 200;
  const sizes = (seed: number, count: number) => {
    let state = seed;
    return Array.from({ length: count }, () => {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return 40 + (state % 260);
    });
  };
  const documents: Array<[string, DocumentNode[]]> = [
    ["empty", []],
    ["one node", [paragraph("only")]],
    ["one node exactly at the bound", [paragraphOfLength(limit - 2)]],
    ["one node one over the bound", [paragraphOfLength(limit - 1)]],
    ["two nodes that fill a piece exactly", [paragraphOfLength(99), paragraphOfLength(98)]],
    ["two nodes one over a piece", [paragraphOfLength(99), paragraphOfLength(99)]],
    ["many small nodes", Array.from({ length: 500 }, (_, i) => paragraph(`${i}`))],
    ["nodes of every size around the bound", sizes(7, 300).map(paragraphOfLength)],
    ["a huge node first", [paragraphOfLength(5_000), ...Array.from({ length: 40 }, (_, i) => paragraph(`${i}`))]],
    [
      "a huge node between small ones",
      [...Array.from({ length: 40 }, (_, i) => paragraph(`a${i}`)), paragraphOfLength(5_000), paragraph("z")],
    ],
    ["a huge node last", [...Array.from({ length: 40 }, (_, i) => paragraph(`${i}`)), paragraphOfLength(5_000)]],
    ["Korean", Array.from({ length: 200 }, (_, i) => paragraph(`${i}. 다람쥐 헌 쳇바퀴에 타고파 😀`))],
    [
      "nested nodes with marks and quotes",
      // A type the model does not know travels like any other.
      Array.from({ length: 60 }, (_, i) => ({
        type: "blockquote",
        children: [{ type: "p", children: [{ text: `"${i}"\\`, bold: true as const }, { text: "]}," }] }],
      })) as unknown as DocumentNode[],
    ],
  ];

  it.each(documents)("%s: whole nodes, in order, each piece within the bound unless one node", (_, nodes) => {
    const pieces = documentPieces(nodes, limit);
    const { json, ends } = packPieces(pieces);
    expect(unpackPieces(json, ends)).toEqual(pieces);
    const parsed = pieces.map((piece) => JSON.parse(piece) as DocumentNode[]);
    expect(parsed.flat()).toEqual(nodes);
    expect(pieces.join("|")).toBe(parsed.map((part) => JSON.stringify(part)).join("|"));
    for (const [i, piece] of pieces.entries()) {
      expect(Array.isArray(parsed[i])).toBe(true);
      if (piece.length > limit) expect(parsed[i]).toHaveLength(1);
    }
    if (nodes.length > 0) expect(parsed.every((part) => part.length > 0)).toBe(true);
  });

  it("fills pieces: between the first and the last, each holds more than half the bound", () => {
    const pieces = documentPieces(
      Array.from({ length: 3_000 }, (_, i) => paragraph(`${i % 10}`)),
      limit * 10,
    );
    expect(pieces.length).toBeGreaterThan(3);
    for (const piece of pieces.slice(1, -1)) expect(piece.length).toBeGreaterThan(limit * 5);
  });

  it("parses one piece per task, so the page runs between them", async () => {
    const pieces = documentPieces(
      Array.from({ length: 30 }, (_, i) => paragraph(`${i}`)),
      60,
    );
    expect(pieces.length).toBeGreaterThan(3);
    const parse = vi.spyOn(JSON, "parse");
    try {
      const joined = joinDocumentPieces(pieces);
      await settleMicrotasks();
      expect(parse).toHaveBeenCalledTimes(1);
      expect(await joined).toEqual(pieces.flatMap((piece) => JSON.parse(piece) as DocumentNode[]));
      expect(parse).toHaveBeenCalledTimes(pieces.length * 2);
    } finally {
      parse.mockRestore();
    }
  });

  const hugeFence = "```\n" + "let x = 1; // 다람쥐\n".repeat(8_000) + "```";
  const markdownDocuments: Array<[string, string, boolean]> = [
    ["empty", "", false],
    ["one node", "# Title", false],
    ["many small nodes around the piece bound", plainText(300_000), true],
    ["one huge node", hugeFence, false],
    ["one huge node between small ones", `${plainText(100_000)}${hugeFence}\n\n${plainText(100_000)}`, true],
    ["Korean", koreanText(200_000), true],
    ["every construct mixed", mixedText(5, 200_000), true],
  ];

  it.each(markdownDocuments)("%s: the joined document equals the one read on the page", async (_, text, several) => {
    const worker = new FakeWorker();
    setMarkdownWorkerFactory(() => worker);
    expect(await readMarkdownFile(text)).toEqual(markdownToDocument(text));
    const pieces = piecesOf(worker.replies[0]);
    expect(pieces.length > 1).toBe(several);
    for (const piece of pieces) if (piece.length > DOCUMENT_PIECE_CHARS) expect(JSON.parse(piece)).toHaveLength(1);
  });

  it("a request made while an earlier one is being joined gets its own document", async () => {
    const worker = new FakeWorker("manual");
    setMarkdownWorkerFactory(() => worker);
    const [first, second] = [plainText(300_000), koreanText(300_000)];
    const firstRead = readMarkdownFile(first);
    worker.deliver(0);
    await settleMicrotasks();
    expect(piecesOf(worker.replies[0]).length).toBeGreaterThan(1);
    const secondRead = readMarkdownFile(second);
    worker.deliver(1);
    const [firstDocument, secondDocument] = await Promise.all([firstRead, secondRead]);
    expect(firstDocument).toEqual(markdownToDocument(first));
    expect(secondDocument).toEqual(markdownToDocument(second));
  });

  it("answers given in another order than asked reach their own requests", async () => {
    const worker = new FakeWorker("manual");
    setMarkdownWorkerFactory(() => worker);
    const asked = [plainText(150_000), "# b", koreanText(150_000)];
    const reads = asked.map((text) => readMarkdownFile(text));
    for (const index of [2, 0, 1]) worker.deliver(index);
    expect(await Promise.all(reads)).toEqual(asked.map((text) => markdownToDocument(text)));
  });

  it("a worker that answers with an error leaves that read to the page and keeps working", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const worker = new FakeWorker("error");
      setMarkdownWorkerFactory(() => worker);
      const text = mixedText(6, 20_000);
      expect(await readMarkdownFile(text)).toEqual(markdownToDocument(text));
      expect(await readMarkdownFile("# again")).toEqual(markdownToDocument("# again"));
      expect(worker.received).toHaveLength(2);
      expect(markdownConversionPlace()).toBe("worker");
    } finally {
      warn.mockRestore();
    }
  });

  it("a worker that dies while an answer is being joined: that answer and every waiting read still resolve", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const worker = new FakeWorker("manual");
      setMarkdownWorkerFactory(() => worker);
      const asked = [plainText(300_000), koreanText(50_000), "# waiting"];
      const reads = asked.map((text) => readMarkdownFile(text));
      worker.deliver(0);
      await settleMicrotasks();
      expect(piecesOf(worker.replies[0]).length).toBeGreaterThan(1);
      worker.onerror?.(new Event("error"));
      expect(await Promise.all(reads)).toEqual(asked.map((text) => markdownToDocument(text)));
      expect(worker.terminated).toBe(true);
      expect(await readMarkdownFile("# later")).toEqual(markdownToDocument("# later"));
      expect(worker.received).toHaveLength(3);
    } finally {
      warn.mockRestore();
    }
  });
});
