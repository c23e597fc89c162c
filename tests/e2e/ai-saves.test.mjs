// Saves while an AI action writes, in the real window against the suggestion
// stand-in: while a stream is held, the file on disk never holds the action's
// unfinished parts (a container, a loading flag, a masked mark) and does hold
// what the writer typed meanwhile; once the stream ends its result is saved;
// and a window closed in the middle of an answer leaves the file without it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";
import { ended } from "./harness.mjs";
import {
  CTRL,
  ENTER,
  caretToEnd,
  editorChildren,
  halfStates,
  heldAnswer,
  openDoc,
  p,
  setLanguage,
  sleep,
  suggestionSession,
  texts,
  waitForEditor,
} from "./ui-helpers.mjs";

const TOKEN = "e2e-saves-token-7c3a";
const LIMIT = { timeout: 90000 };
const TYPED = " plus mine";

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai", "workspace"],
  docPrefix: "saves",
  ready: async (session) => {
    ({ app } = session);
    await setLanguage(app, "en");
  },
});

/**
 * Reads the file until `check` holds, keeping every version it saw; the
 * versions are what the file held on the way.
 */
async function watchFile(file, check, what, timeoutMs = 10000) {
  const seen = [];
  const until = Date.now() + timeoutMs;
  for (;;) {
    let nodes = null;
    try {
      nodes = JSON.parse(readFileSync(file, "utf8"));
    } catch {
      // being replaced this moment
    }
    if (nodes && JSON.stringify(nodes) !== JSON.stringify(seen.at(-1))) seen.push(nodes);
    if (nodes && check(nodes)) return seen;
    if (Date.now() > until) throw new Error(`${what}: ${JSON.stringify(seen.at(-1))}`);
    await sleep(100);
  }
}

const select = (file, range) =>
  app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, arguments[1]);`,
    file,
    range,
  );

const editorId = (file) => app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).id;`, file);

const AFTER_THE_PROMPT = { path: [1, 0], offset: 16 };
const text = (nodes) => texts(nodes).join("\n");

// Each action: the document, how it starts, the stand-in's answer (held after
// the first two pieces), what shows it writing, and its finished result.
const ACTIONS = [
  {
    name: "Ctrl+M",
    channel: "slate-inline-insert-events",
    doc: [p("intro"), p("Write about cats")],
    pieces: ["# Cats\n", "Cats are ", "independent.\n", "The end"],
    start: async (file) => {
      await select(file, { anchor: AFTER_THE_PROMPT, focus: AFTER_THE_PROMPT });
      await app.keys([CTRL, "m"]);
    },
    writing: (nodes) => texts(nodes).includes("Cats are "),
    done: "The end",
  },
  {
    name: "the selection prompt",
    channel: "slate-selection-replacement-events",
    doc: [p("intro"), p("Hello cruel world"), p("outro")],
    pieces: ["gentle ", "and ", "warm"],
    start: async (file) => {
      await select(file, { anchor: { path: [1, 0], offset: 6 }, focus: { path: [1, 0], offset: 11 } });
      await app.waitFor(
        `return document.querySelector('[data-testid="selection-input"]').className.includes("active");`,
        5000,
      );
      await app.execute(`document.querySelector('[data-testid="selection-input"] input').focus();`);
      await app.keys(["kinder", ENTER]);
    },
    writing: (nodes) => text(nodes).includes("gentle and"),
    // The caret taken elsewhere to type clears the stored selection, which stops the writing there.
    done: "Hello gentle and  world",
  },
  {
    name: "Ctrl+R",
    channel: "slate-rewrite-text-node-events",
    doc: [p("first"), p("teh cat sat"), p("last")],
    pieces: ["The cat ", "sat."],
    start: async (file) => {
      await select(file, { anchor: { path: [1, 0], offset: 3 }, focus: { path: [1, 0], offset: 3 } });
      await app.keys([CTRL, "r"]);
    },
    writing: (nodes) => halfStates(nodes).some((found) => found.startsWith("is_loading")),
    done: "The cat sat.",
  },
];

/** Starts the action on a new document, and types at its end while the stream is held. */
async function typeWhileItWrites(action) {
  const file = writeDoc(action.doc);
  await openDoc(app, file);
  await control("/__control/scripts", { default: heldAnswer(action.pieces.slice(0, 2), action.pieces.slice(2), 200) });
  await action.start(file);
  await waitForEditor(app, file, action.writing, "the stream writing");
  await caretToEnd(app, file);
  await app.keys([TYPED]);
  await waitForEditor(app, file, (nodes) => text(nodes).includes(TYPED), "the typing in the editor");
  return file;
}

for (const action of ACTIONS) {
  test(`${action.name}: while it writes, the file holds the writer's typing and nothing half done`, LIMIT, async () => {
    const file = await typeWhileItWrites(action);
    const during = await watchFile(file, (nodes) => text(nodes).includes(TYPED), "the typing saved during the stream");
    assert.deepEqual(during.flatMap(halfStates), [], "the file during the stream");
    assert.ok(!text(during.at(-1)).includes(action.pieces[1]), "no part of the unfinished answer is saved");

    const channel = `${action.channel}:${await editorId(file)}`;
    await control("/__control/release", {});
    await waitForEditor(
      app,
      file,
      (nodes) => text(nodes).includes(action.done) && halfStates(nodes).length === 0,
      "the finished result",
    );
    await app.waitFor(`return !window.__ZORVI_TEST__.ai.isStreamRunning(arguments[0]);`, 10000, channel);
    const result = await editorChildren(app, file);
    const after = await watchFile(
      file,
      (nodes) => isDeepStrictEqual(nodes, result),
      "the result saved after the stream",
    );
    assert.deepEqual(after.flatMap(halfStates), []);
    assert.ok(text(after.at(-1)).includes(TYPED));
  });
}

// Last: it ends the program of this file.
test(
  "the window closed in the middle of an answer leaves the file with the typing and without the answer",
  LIMIT,
  async () => {
    const [action] = ACTIONS;
    const file = await typeWhileItWrites(action);
    const pid = app.pid();
    assert.ok(pid, "the program's process");
    app.closeWindow();
    assert.ok(await ended(pid, 10000), "the program did not end");
    const saved = JSON.parse(readFileSync(file, "utf8"));
    assert.deepEqual(halfStates(saved), []);
    assert.deepEqual(texts(saved), ["intro", `Write about cats${TYPED}`]);
  },
);
