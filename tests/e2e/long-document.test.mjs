// A long document in the real window: it is drawn near the window only, yet
// every part of it shows as the window moves, what the window shows stays in
// place while parts above it are drawn, the caret's jumps reach both ends, and
// a whole-document selection copies, replaces and undoes all of it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, startApp } from "./harness.mjs";
import { CTRL, SHOWS_DOCUMENT, chord, clickAt, setLanguage, typeKeys, waitForFile } from "./ui-helpers.mjs";

const HOME = "\uE011";
const END = "\uE010";
const BLOCKS = 3000;
const text = (i) => `Block ${i}: a line of the long document, long enough to be read as one.`;

let app;
let ws;

before(async () => {
  app = await startApp();
  ws = join(app.home, "Documents", "long");
  mkdirSync(ws, { recursive: true });
  await app.hook("editor");
});

after(async () => {
  await app?.close();
});

function writeLong(name) {
  const file = join(ws, name);
  writeFileSync(
    file,
    JSON.stringify(Array.from({ length: BLOCKS }, (_, i) => ({ type: "p", children: [{ text: text(i) }] }))),
  );
  return file;
}

async function open(file) {
  await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
  await app.waitFor(`return ${SHOWS_DOCUMENT} && !!document.querySelector('[data-testid="editable"] p');`, 20000, file);
}

/** Writes and opens a long document, then clicks into its first block. */
async function openWithCaret(name) {
  const file = writeLong(name);
  await open(file);
  const first = await app.execute(
    `const r = document.querySelector('[data-testid="editable"] p').getBoundingClientRect();
     return { x: Math.round(r.left + 40), y: Math.round(r.top + r.height / 2) };`,
  );
  await clickAt(app, first);
  await sleep(300);
  return file;
}

// Resolves once the window shows no part of the document undrawn, with the
// text of the block at the given height of the window.
const blockAt = (y) =>
  app.waitFor(
    `const y = arguments[0];
     for (const part of document.querySelectorAll('[data-testid="editable"] [data-undrawn]')) {
       const box = part.getBoundingClientRect();
       if (box.bottom > 0 && box.top < innerHeight) return false;
     }
     const x = document.querySelector('[data-testid="editable"]').getBoundingClientRect().left + 20;
     const block = document.elementFromPoint(x, y)?.closest('[data-slate-node="element"]');
     return block ? { text: block.textContent, top: block.getBoundingClientRect().top } : false;`,
    10000,
    y,
  );

const scrollTo = (share) =>
  app.execute(`window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * arguments[0]);`, share);

const indexOf = (shown) => Number(/^Block (\d+):/.exec(shown.text)?.[1] ?? NaN);

test("a long document opens at its top drawn near the window only, and every part shows as the window moves", async () => {
  const file = writeLong("moving.json");
  await open(file);
  const top = await blockAt(150);
  assert.equal(indexOf(top), 0, "opens at its top");
  const counts = await app.execute(
    `const ed = document.querySelector('[data-testid="editable"]');
     return { blocks: ed.querySelectorAll(':scope > [data-slate-chunk] > p').length, parts: ed.children.length };`,
  );
  assert.ok(counts.blocks < BLOCKS / 5, `only the parts near the window are drawn (${counts.blocks} blocks)`);
  await app.screenshot("long-document-01-top");

  // The middle and the end, as a drag of the scroll bar gets there.
  for (const [share, expected] of [
    [0.5, BLOCKS / 2],
    [1, BLOCKS - 1],
  ]) {
    await scrollTo(share);
    const shown = await blockAt(300);
    assert.ok(Math.abs(indexOf(shown) - expected) < BLOCKS / 10, `at ${share}: ${shown.text}`);
  }
  await app.screenshot("long-document-02-end");

  // Moving up from the middle, the parts drawn above the window do not move what it shows.
  await scrollTo(0.5);
  await sleep(300);
  for (let step = 0; step < 6; step++) {
    const before = await blockAt(300);
    await app.execute(`window.scrollBy(0, -1500);`);
    await sleep(200);
    const after = await app.waitFor(
      `const block = [...document.querySelectorAll('[data-testid="editable"] p')].find((p) => p.textContent === arguments[0]);
       return block ? block.getBoundingClientRect().top : false;`,
      5000,
      before.text,
    );
    assert.ok(
      Math.abs(after - (before.top + 1500)) <= 2,
      `step ${step}: ${before.text} at ${before.top}, then ${after}`,
    );
  }
  await app.screenshot("long-document-03-middle");
  await setLanguage(app, "ko");
  await app.screenshot("long-document-04-middle-ko");
  await scrollTo(0);
  await blockAt(150);
  await app.screenshot("long-document-05-top-ko");
  await setLanguage(app, "en");
});

test("Ctrl+End and Ctrl+Home take the caret to the ends of a long document, and what is typed there is saved", async () => {
  const file = await openWithCaret("ends.json");
  await chord(app, [CTRL], [END]);
  await sleep(300);
  await typeKeys(app, [..." END"]);
  await chord(app, [CTRL], [HOME]);
  await sleep(300);
  await typeKeys(app, [..."START "]);
  const ends = await app.waitFor(
    `const e = window.__ZORVI_TEST__.editor.editorOf(arguments[0]);
     const { Editor } = window.__ZORVI_TEST__.editor;
     const [a, b] = [Editor.string(e, [0]), Editor.string(e, [e.children.length - 1])];
     const box = document.querySelector('[data-testid="editable"] p').getBoundingClientRect();
     return a.startsWith("START ") && b.endsWith(" END") && { a, b, inView: box.top >= 0 && box.bottom <= innerHeight, box: [box.top, box.bottom, scrollY, innerHeight] };`,
    5000,
    file,
  );
  assert.equal(ends.a, `START ${text(0)}`);
  assert.equal(ends.b, `${text(BLOCKS - 1)} END`);
  assert.ok(ends.inView, `the window followed the caret back to the top: ${ends.box}`);
  await waitForFile(
    file,
    (nodes) =>
      nodes.length === BLOCKS && nodes[0].children[0].text === ends.a && nodes.at(-1).children[0].text === ends.b,
    "both ends typed",
  );
});

test("a whole-document selection of a long document copies all of it, a key replaces it and undo brings it back", async () => {
  const file = await openWithCaret("select-all.json");
  // What the page hands to the clipboard on a real Ctrl+C.
  await app.execute(
    `window.__copied = null;
     document.addEventListener('copy', (event) => {
       window.__copied = { text: event.clipboardData.getData('text/plain'), html: event.clipboardData.getData('text/html') };
     }, { once: true });`,
  );
  // The copy follows once the editor holds the selection the page shows: the
  // framework takes in a selection made on the page a moment later.
  await chord(app, [CTRL], ["a"]);
  await app.waitFor(
    `const e = window.__ZORVI_TEST__.editor.editorOf(arguments[0]);
     const s = e.selection;
     if (!s) return false;
     const blocks = [s.anchor.path[0], s.focus.path[0]];
     return Math.min(...blocks) === 0 && Math.max(...blocks) === ${BLOCKS - 1};`,
    5000,
    file,
  );
  await chord(app, [CTRL], ["c"]);
  const copied = await app.waitFor(`return window.__copied;`, 5000);
  const lines = copied.text.split("\n");
  assert.equal(lines.length, BLOCKS);
  assert.equal(lines[0], text(0));
  assert.equal(lines[BLOCKS / 2], text(BLOCKS / 2));
  assert.equal(lines.at(-1), text(BLOCKS - 1));
  assert.equal((copied.html.match(/<p>/g) ?? []).length, BLOCKS);

  await typeKeys(app, ["x"]);
  await app.waitFor(
    `const e = window.__ZORVI_TEST__.editor.editorOf(arguments[0]);
     return e.children.length === 1 && window.__ZORVI_TEST__.editor.Editor.string(e, []) === 'x';`,
    5000,
    file,
  );
  await waitForFile(file, (nodes) => nodes.length === 1 && nodes[0].children[0].text === "x", "the document replaced");
  await chord(app, [CTRL], ["z"]);
  await app.waitFor(
    `const e = window.__ZORVI_TEST__.editor.editorOf(arguments[0]);
     const { Editor } = window.__ZORVI_TEST__.editor;
     return e.children.length === ${BLOCKS} && Editor.string(e, [${BLOCKS - 1}]) === arguments[1];`,
    5000,
    file,
    text(BLOCKS - 1),
  );
  await waitForFile(file, (nodes) => nodes.length === BLOCKS, "the document back");
  assert.deepEqual(
    JSON.parse(readFileSync(file, "utf8"))
      .map((n) => n.children[0].text)
      .slice(0, 3),
    [0, 1, 2].map(text),
  );
});
