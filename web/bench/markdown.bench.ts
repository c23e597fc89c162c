// @vitest-environment node
// Figures of the Markdown reader and the file writer: 1 MB texts of four
// kinds, and the autosave text of a 10,000-paragraph Markdown document.
// Run: npx vitest bench --run bench/markdown.bench.ts
import { bench, describe } from "vitest";
import type { DocumentElement } from "@/documents/types";
import { documentPieces, markdownToDocument, packPieces, unpackPieces } from "@/markdown/file-conversion";
import { joinDocumentPieces } from "@/markdown/off-thread";
import { parseMarkdown } from "@/markdown/parse";
import { serializeToMarkdownFile } from "@/markdown/serialize-file";
import { koreanText, mixedText, plainText, textWithCodeFence } from "@/testing/fixtures/markdown-texts";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const ONCE = { iterations: ROUNDS, time: 0, warmupIterations: 1, warmupTime: 0 };

const texts: Array<[string, string]> = [
  ["plain", plainText()],
  ["with one code fence", textWithCodeFence()],
  ["Korean", koreanText()],
  ["every construct mixed (quotes, raw HTML, definitions, fences)", mixedText(1, 1_000_000)],
];

describe("parse 1 MB of Markdown", () => {
  for (const [name, text] of texts) {
    bench(
      `${name} (${(text.length / 1e6).toFixed(2)} M characters)`,
      () => {
        parseMarkdown(text);
      },
      ONCE,
    );
  }
});

const sentence = "The quick brown fox jumps over the lazy dog, and 다람쥐 헌 쳇바퀴에 타고파.";
const document: DocumentElement[] = Array.from({ length: 10_000 }, (_, i) => ({
  type: i % 10 === 0 ? "h2" : "p",
  children: [{ text: `${i}. ${sentence} ` }, { text: "bold part", bold: true as const }],
}));

describe("autosave of a 10,000-paragraph Markdown document", () => {
  bench("serialise for the file", () => {
    serializeToMarkdownFile(document);
  });
});

// With the worker, the page's thread only turns the document into JSON text
// for a save, and the JSON texts of a read document's pieces back into
// records, one piece per task: its longest task is the largest piece.
const readDocument = markdownToDocument(texts[0][1]);
const parsedJson = JSON.stringify(readDocument);
const pieces = documentPieces(readDocument);
const packed = packPieces(pieces);
const largestPiece = pieces.reduce((largest, piece) => (piece.length > largest.length ? piece : largest), "");
const kib = (text: string) => `${Math.round(text.length / 1024)} KiB`;
describe("the page's share of a worker conversion", () => {
  bench("save: the 10,000-paragraph document as JSON text for the message", () => {
    JSON.stringify(document);
  });
  bench(
    `load, in all: the ${pieces.length} pieces of 1 MB of Markdown's document, one per task (${kib(parsedJson)})`,
    async () => {
      await joinDocumentPieces(unpackPieces(packed.json, packed.ends));
    },
    ONCE,
  );
  bench(
    `load, the longest task: the largest piece (${kib(largestPiece)})`,
    () => {
      JSON.parse(largestPiece);
    },
    { iterations: ROUNDS * 20, time: 0, warmupIterations: 5, warmupTime: 0 },
  );
  bench(
    `load in one task, for comparison: the whole document as one JSON text (${kib(parsedJson)})`,
    () => {
      JSON.parse(parsedJson);
    },
    ONCE,
  );
});

describe("the worker's share of a read, after the parse", () => {
  bench(
    "the document's pieces",
    () => {
      packPieces(documentPieces(readDocument));
    },
    ONCE,
  );
  bench(
    "for comparison: the document as one JSON text",
    () => {
      JSON.stringify(readDocument);
    },
    ONCE,
  );
});
