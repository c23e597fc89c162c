// The editor page in the real window: typing, formatting shortcuts, Korean
// composition, autosave, switching documents, dragging a content badge, and
// screenshots of every element type in both languages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "./harness.mjs";

const CTRL = "\uE009";
const SHIFT = "\uE008";
const ENTER = "\uE007";
const BACKSPACE = "\uE003";
const TAB = "\uE004";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A shortcut runs 600 ms after its key; give the page a little more.
const AFTER_SHORTCUT_MS = 900;
// The autosave writes 1000 ms after the last change.
const AFTER_AUTOSAVE_MS = 1600;

let app;
let ws;

const p = (text, extra = {}) => ({ type: "p", ...extra, children: [{ text }] });

function writeDoc(name, nodes) {
  const file = join(ws, name);
  writeFileSync(file, JSON.stringify(nodes));
  return file;
}

const readDoc = (file) => JSON.parse(readFileSync(file, "utf8"));
const texts = (nodes) => nodes.map((n) => ("children" in n ? texts(n.children) : n.text)).flat();

/** Opens the document and waits for its editable; the caret goes to the end of the document. */
async function openDoc(file) {
  await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
  await app.waitFor(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     return !!e && !!document.querySelector('[data-testid="editable"]') && h.ReactEditor.isFocused !== undefined;`,
    10000,
    file,
  );
  await caretToEnd(file);
}

async function caretToEnd(file) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e);
     h.Transforms.select(e, h.Editor.end(e, []));`,
    file,
  );
  await sleep(100);
}

/** The editor's element list without uuids. */
async function children(file) {
  return app.execute(
    `return JSON.parse(JSON.stringify(window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children,
       (k, v) => (k === "uuid" ? undefined : v)));`,
    file,
  );
}

before(async () => {
  app = await startApp();
  ws = join(app.home, "Documents", "ws");
  mkdirSync(ws, { recursive: true });
  await app.hook("editor");
});

after(async () => {
  await app?.close();
});

test("typing, Enter and undo/redo edit the document, and the autosave writes it", async () => {
  const file = writeDoc("typing.json", [p("Hello")]);
  await openDoc(file);
  await app.keys([" world"]);
  await app.keys([ENTER]);
  await app.keys(["second"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("second")]);
  await app.keys([CTRL, "z"]);
  const undone = texts(await children(file)).join("|");
  assert.notEqual(undone, "Hello world|second", "undo changed nothing");
  await app.keys([CTRL, SHIFT, "z"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("second")]);
  await sleep(AFTER_AUTOSAVE_MS);
  const saved = readDoc(file);
  assert.deepEqual(texts(saved), ["Hello world", "second"]);
  assert.deepEqual(saved, await app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children;`, file));
});
