// @vitest-environment node
// Figures of the document engine: load, edit and save a 10,000-paragraph
// document, and Markdown parse and serialise of about 1 MB.
// Run: npx vitest bench --run bench/
import { Transforms } from "slate";
import { v4 as uuidv4 } from "uuid";
import { bench, describe } from "vitest";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { parseMarkdown } from "@/markdown/parse";
import { serializeToMarkdown } from "@/markdown/serialize";
import { serializeToMarkdownFile } from "@/markdown/serialize-file";
import {
  documentFileText,
  markdownToDocument,
  parseJsonDocument,
  serializeJsonDocument,
} from "@/workspace/document-files";

// The editors' debug lines would drown the figures.
console.debug = () => undefined;

const PARAGRAPHS = 10_000;
const sentence = "The quick brown fox jumps over the lazy dog, and 다람쥐 헌 쳇바퀴에 타고파.";

function bigDocument(): DocumentElement[] {
  return Array.from({ length: PARAGRAPHS }, (_, i) => ({
    type: i % 10 === 0 ? "h2" : "p",
    uuid: uuidv4(),
    children: [
      { text: `${i}. ${sentence} `, uuid: uuidv4() },
      { text: "bold part", bold: true as const, uuid: uuidv4() },
    ],
  }));
}

const jsonText = serializeJsonDocument(bigDocument());

function headlessEditor(path: string): DocumentEditor {
  const editor = createEditorForFile(path);
  // Only the work of a change and its serialisation is measured: no timers, no writes.
  editor.unsubscribeSubscriptions();
  editor.children = parseJsonDocument(jsonText) as DocumentElement[];
  editor.file_path = "";
  return editor;
}

const jsonEditor = headlessEditor("/bench/doc.json");
const markdownEditor = headlessEditor("/bench/doc.md");
let position = 0;

function editAndSerialise(editor: DocumentEditor, path: string): number {
  position = (position + 7919) % PARAGRAPHS;
  Transforms.insertText(editor, "x", { at: { path: [position, 0], offset: 0 } });
  return documentFileText(path, editor.children).length;
}

// About 1 MB of Markdown with headings, lists, tables and marks.
function megabyteOfMarkdown(): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < 1_000_000; i++) {
    const part =
      `## Section ${i}\n\n${sentence} **bold ${i}** and *italic* text with a [link](https://example.com/${i}).\n\n` +
      `- item one\n- item two\n  - nested\n\n1. first\n1. second\n\n| a | b |\n| --- | --- |\n| ${i} | ${sentence} |\n\n`;
    parts.push(part);
    size += part.length;
  }
  return parts.join("");
}

const markdown = megabyteOfMarkdown();
const markdownDocument = markdownToDocument(markdown);

describe(`document of ${PARAGRAPHS} paragraphs (${(jsonText.length / 1e6).toFixed(2)} MB of JSON)`, () => {
  bench("load: parse the JSON file and set it in a new editor", () => {
    const editor = createEditorForFile("/bench/load.json");
    editor.unsubscribeSubscriptions();
    editor.children = parseJsonDocument(jsonText) as DocumentElement[];
  });
  bench("edit one character + its autosave serialisation (JSON)", () => {
    editAndSerialise(jsonEditor, "/bench/doc.json");
  });
  bench("edit one character + its autosave serialisation (Markdown file)", () => {
    editAndSerialise(markdownEditor, "/bench/doc.md");
  });
  bench("save: serialise the document as JSON", () => {
    serializeJsonDocument(jsonEditor.children);
  });
});

describe(`Markdown of ${(markdown.length / 1e6).toFixed(2)} MB`, () => {
  bench(
    "parse",
    () => {
      parseMarkdown(markdown);
    },
    { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
  bench("serialise for prompts (unescaped)", () => {
    serializeToMarkdown(markdownDocument);
  });
  bench("serialise for a file (escaped)", () => {
    serializeToMarkdownFile(markdownDocument);
  });
});
