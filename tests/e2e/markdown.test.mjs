// Markdown document files are converted in the page's Markdown worker: the
// worker's script loads from the program's own scheme, and its answers are
// those of the same functions run on the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";

let app;

// Runs `expression` (over `m`, the Markdown hook) in the page: {ok, value}.
function markdown(expression, ...args) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const m = window.__ZORVI_TEST__.markdown;
     Promise.resolve().then(() => (${expression})).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (e) => done({ ok: false, value: String(e && e.message ? e.message : e) }));`,
    ...args,
  );
}

before(async () => {
  app = await startApp();
  await app.hook("markdown");
});

after(async () => {
  await app?.close();
});

const TEXT = [
  "# Title",
  "Some **bold *nested*** text with https://example.com/a_b?x=1&y=2 and a  \nbreak.",
  "- a\n- b\n\n* c",
  "| a | b |\n| --- | --- |\n| 1 | 2 |",
  "```\ncode\n```",
  "> 인용 [^1]\n\n[^1]: 각주",
].join("\n\n");

test("a Markdown file's text is read and written in the worker, with the page's results", async () => {
  const long = Array.from({ length: 300 }, (_, i) => `${TEXT}\n\n## Part ${i}`).join("\n\n");
  const result = await markdown(
    `(async () => {
       const [text] = args;
       const read = await m.readMarkdownFile(text);
       const written = await m.writeMarkdownFile(read);
       return {
         place: m.markdownConversionPlace(),
         types: [...new Set(read.map((node) => node.type))].sort(),
         sameRead: JSON.stringify(read) === JSON.stringify(m.markdownToDocument(text)),
         sameWrite: written === m.serializeToMarkdownFile(read),
         reloaded: JSON.stringify(await m.readMarkdownFile(written)) === JSON.stringify(read),
       };
     })()`,
    long,
  );
  assert.equal(result.ok, true, result.value);
  assert.deepEqual(result.value, {
    place: "worker",
    types: ["h1", "h2", "p", "table", "ul"],
    sameRead: true,
    sameWrite: true,
    reloaded: true,
  });
});
