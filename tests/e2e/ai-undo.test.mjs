// Undo and redo of the AI actions in the real window against the suggestion
// stand-in: each action, once its stream has ended, is one undo step back to
// the document before it and one redo step to its whole result, and the file
// on disk follows each step without a container, a loading flag or a masked
// mark; Ctrl+Z while a stream is held takes back what it wrote, and the rest
// of the stream writes nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import {
  BACKSPACE,
  CTRL,
  ENTER,
  SHIFT,
  answer as streamOf,
  dragBadge,
  editorChildren,
  halfStates,
  heldAnswer,
  openDoc as openDocument,
  p,
  paragraphDropPoint,
  setLanguage,
  suggestionSession,
  texts,
  waitForEditor,
  waitForFile,
} from "./ui-helpers.mjs";

const TOKEN = "e2e-undo-token-4d19";
const LIMIT = { timeout: 90000 };

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai", "workspace"],
  // An accepted revision edits documents of the workspace folder only.
  workspace: true,
  docPrefix: "undo",
  ready: async (session) => {
    ({ app } = session);
    await setLanguage(app, "en");
  },
});

// Several pieces, each in a batch of its own: every batch once made an undo step.
const answer = (pieces) => streamOf(pieces, { delayMs: 350, withProgress: false });
const same = (a, b) => isDeepStrictEqual(a, b);

const children = (file) => editorChildren(app, file);
const waitForDoc = (file, predicate, what, timeoutMs) => waitForEditor(app, file, predicate, what, timeoutMs);
const editorId = (file) => app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).id;`, file);
const listenerCount = (channel) => app.execute(`return window.__ZORVI_TEST__.ai.listenerCount(arguments[0]);`, channel);
const streamRunning = (channel) =>
  app.execute(`return window.__ZORVI_TEST__.ai.isStreamRunning(arguments[0]);`, channel);

/** Puts the editor's selection at `range` (the end by default), once the page's caret shows it there: keys then go to it. */
async function select(file, range) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, arguments[1] ?? h.Editor.end(e, []));`,
    file,
    range ?? null,
  );
  await app.waitFor(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]); const s = window.getSelection();
     if (!e.selection || !s.anchorNode || !document.activeElement?.closest('[data-testid="editable"]')) return false;
     const r = h.ReactEditor.toSlateRange(e, s, { exactMatch: false, suppressThrow: true });
     return !!r && JSON.stringify(r) === JSON.stringify(e.selection);`,
    30000,
    file,
  );
}

/** Puts the focus back into the editable, the selection left where the action put it. */
const focusEditor = (file) =>
  app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     const selection = e.selection;
     h.ReactEditor.focus(e);
     h.Transforms.select(e, selection ?? h.Editor.end(e, []));`,
    file,
  );

/** The selection prompt over `range`, or over the whole document. */
async function prompt(file, instruction, range) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, arguments[1] ?? h.Editor.range(e, []));`,
    file,
    range ?? null,
  );
  await app.waitFor(
    `return document.querySelector('[data-testid="selection-input"]').className.includes("active");`,
    5000,
  );
  await app.execute(`document.querySelector('[data-testid="selection-input"] input').focus();`);
  await app.keys([instruction, ENTER]);
}

async function preset(file) {
  await select(file);
  await app.execute(`document.activeElement?.blur();`);
  await app.keys([CTRL, "p"]);
  await app.waitFor(`return !!document.querySelector('[data-testid="command-menu-list"]');`, 5000);
  await app.click('[data-testid="prompts.rewrite_naturally.label"]');
}

/** A review proposing to replace the text of the document's second block; the check mark accepts it. */
async function acceptRevision(file) {
  const [, id] = await app.execute(
    `return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children.map((n) => n.uuid);`,
    file,
  );
  const call = {
    type: "function_call",
    function_id: "rev-undo",
    function_name: "replace_text",
    function_arguments: JSON.stringify({ node_id: id, text: "The cat sat down.", comment: "Clearer" }),
  };
  await control("/__control/scripts", {
    default: { status: 200, steps: [{ records: [{ type: "message_start" }, call, { type: "message_stop" }] }] },
  });
  await select(file);
  await app.keys([CTRL, SHIFT, "r"]);
  const trigger = `[data-uuid="${id}"] [data-slot="popover-trigger"]`;
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, trigger);
  await app.execute(`document.querySelector(arguments[0]).click();`, trigger);
  await app.waitFor(`return !!document.querySelector('[data-slot="popover-content"] .lucide-check');`, 5000);
  await app.execute(
    `document.querySelector('[data-slot="popover-content"] .lucide-check').dispatchEvent(new MouseEvent("click", { bubbles: true }));`,
  );
}

const AFTER_THE_PROMPT = { path: [1, 0], offset: 16 };

// Each action: the document, how it is started, the stand-in's answer, its
// channel, and what its finished result holds.
const ACTIONS = [
  {
    name: "Ctrl+M",
    doc: [p("intro"), p("Write about cats")],
    channel: "slate-inline-insert-events",
    pieces: ["# Cats\n", "Cats are ", "independent.\n", "- purr\n", "The end"],
    start: async (file) => {
      await select(file, { anchor: AFTER_THE_PROMPT, focus: AFTER_THE_PROMPT });
      await app.keys([CTRL, "m"]);
    },
    done: "The end",
  },
  {
    name: "Ctrl+K",
    doc: [p("intro"), p("Write about cats")],
    channel: "slate-inline-insert-bombs-events",
    pieces: ["# Cats\n", "Cats are ", "independent.\n", "- purr\n", "The end"],
    start: async (file) => {
      await select(file, { anchor: AFTER_THE_PROMPT, focus: AFTER_THE_PROMPT });
      await app.keys([CTRL, "k"]);
    },
    done: "The end",
  },
  {
    name: "Ctrl+R",
    doc: [p("first"), p("teh cat sat"), p("last")],
    channel: "slate-rewrite-text-node-events",
    pieces: ["The cat ", "sat."],
    start: async (file) => {
      await select(file, { anchor: { path: [1, 0], offset: 3 }, focus: { path: [1, 0], offset: 3 } });
      await app.keys([CTRL, "r"]);
    },
    done: "The cat sat.",
  },
  {
    name: "the selection prompt",
    doc: [p("intro"), p("Hello cruel world"), p("outro")],
    channel: "slate-selection-replacement-events",
    pieces: ["gentle ", "and ", "warm"],
    start: (file) =>
      prompt(file, "kinder", { anchor: { path: [1, 0], offset: 6 }, focus: { path: [1, 0], offset: 11 } }),
    done: "Hello gentle and warm world",
  },
  {
    name: "a rewrite preset",
    doc: [p("old words"), p("more old words")],
    channel: "slate-tree-replacement-events",
    pieces: ["# New\n", "first line\n", "second line\n", "last line"],
    start: preset,
    done: "last line",
  },
  {
    name: "the whole-document rewrite",
    doc: [p("old words"), p("more old words")],
    channel: "slate-tree-replacement-events",
    pieces: ["# New\n", "first line\n", "second line\n", "last line"],
    start: (file) => prompt(file, "make it new"),
    done: "last line",
  },
  {
    name: "a content badge",
    doc: [p("first"), p("second"), p("third")],
    channel: "generate-element-content",
    pieces: ["A short ", "generated paragraph."],
    start: async () => {
      // The loading panel of an earlier answer lies over the badges until it hides.
      await app.waitFor(
        `const panel = document.querySelector('[data-testid="response-loading-panel"]');
         return !panel || panel.className.includes("hidden");`,
        10000,
      );
      await dragBadge(app, "Short Paragraph", await paragraphDropPoint(app, 2));
    },
    done: "A short generated paragraph.",
  },
  {
    name: "an accepted revision",
    doc: [p("first"), p("teh cat sat"), p("last")],
    channel: null,
    pieces: null,
    // The writer's own deletion at the end of the block just before: the
    // accepted text is no part of that step.
    prepare: async (file) => {
      await select(file, { anchor: { path: [1, 0], offset: 11 }, focus: { path: [1, 0], offset: 11 } });
      await app.keys([BACKSPACE]);
      await waitForDoc(file, (nodes) => texts(nodes).includes("teh cat sa"), "the deletion");
    },
    start: acceptRevision,
    done: "The cat sat down.",
  },
];

/** Ctrl+Z (or redo): the editor comes to `expected`, and so does the file on disk after the autosave's pause. */
async function step(file, keys, expected, what) {
  await focusEditor(file);
  await app.keys(keys);
  const shown = await waitForDoc(file, (nodes) => same(nodes, expected), what);
  assert.deepEqual(halfStates(shown), [], what);
  const saved = await waitForFile(file, (nodes) => same(nodes, expected), `${what}, on disk`);
  assert.deepEqual(halfStates(saved), [], `${what}, on disk`);
}

for (const action of ACTIONS) {
  test(
    `${action.name}: one undo gives the document before it, one redo its whole result, on screen and on disk`,
    LIMIT,
    async () => {
      const file = writeDoc(action.doc);
      await openDocument(app, file);
      if (action.pieces) await control("/__control/scripts", { default: answer(action.pieces) });
      await action.prepare?.(file);
      const before = await children(file);
      await action.start(file);
      const channel = action.channel && `${action.channel}:${await editorId(file)}`;
      const after = await waitForDoc(
        file,
        (nodes) => texts(nodes).join("\n").includes(action.done) && halfStates(nodes).length === 0,
        "the finished result",
      );
      if (channel) await app.waitFor(`return !window.__ZORVI_TEST__.ai.isStreamRunning(arguments[0]);`, 10000, channel);
      assert.deepEqual(await children(file), after);
      await waitForFile(file, (nodes) => same(nodes, after), "the result on disk");

      await step(file, [CTRL, "z"], before, "one undo");
      await step(file, [CTRL, SHIFT, "z"], after, "one redo");
      await step(file, [CTRL, "z"], before, "undo once more");
      await app.screenshot(`ai-undo-${action.name.replaceAll(/[^a-zA-Z0-9]+/g, "-")}`);
    },
  );
}

// What shows that the stream has begun writing, for each action.
const WRITING = {
  "Ctrl+M": (nodes) => texts(nodes).includes("Cats are "),
  "Ctrl+K": (nodes) => texts(nodes).includes("Cats are "),
  "Ctrl+R": (nodes) => halfStates(nodes).some((found) => found.startsWith("is_loading")),
  "the selection prompt": (nodes) => texts(nodes).join("").includes("gentle and"),
  "a rewrite preset": (nodes) => texts(nodes).includes("first line"),
  "a content badge": (nodes) => halfStates(nodes).some((found) => found.startsWith("is_loading")),
};

for (const action of ACTIONS.filter((a) => a.name in WRITING)) {
  test(
    `${action.name}: Ctrl+Z during a held stream takes back what it wrote; the rest writes nothing`,
    LIMIT,
    async () => {
      const file = writeDoc(action.doc);
      await openDocument(app, file);
      await control("/__control/scripts", {
        default: heldAnswer(action.pieces.slice(0, 2), action.pieces.slice(2), 350),
      });
      const before = await children(file);
      await action.start(file);
      const channel = `${action.channel}:${await editorId(file)}`;
      await waitForDoc(file, WRITING[action.name], "the stream writing");

      await step(file, [CTRL, "z"], before, "undo while it writes");
      assert.equal(await listenerCount(channel), 0);
      await control("/__control/release", {});
      await app.waitFor(`return !window.__ZORVI_TEST__.ai.isStreamRunning(arguments[0]);`, 10000, channel);
      assert.deepEqual(await children(file), before);
      // Redo has nothing to give back, and the file keeps the document as it was.
      await step(file, [CTRL, SHIFT, "z"], before, "redo after it");
      assert.equal(await streamRunning(channel), false);
    },
  );
}
