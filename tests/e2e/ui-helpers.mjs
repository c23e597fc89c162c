// Shared pieces of the end-to-end tests that drive the editor and the file
// tree as a writer does: the document model's shapes, the files on disk, the
// suggestion stand-in's scripts, and real pointer and key input.
import { before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, startApp, startServer, WAIT_MS } from "./harness.mjs";
import { toastShown, toastTexts } from "./frame-helpers.mjs";

export const CTRL = "\uE009";
export const SHIFT = "\uE008";
export const ENTER = "\uE007";
export const BACKSPACE = "\uE003";
export const ESCAPE = "\uE00C";
export const LEFT = "\uE012";
export const RIGHT = "\uE014";
export const END = "\uE010";
export { sleep, toastShown, toastTexts };

// ------------------------------------------------------------- documents

export const p = (text) => ({ type: "p", children: [{ text }] });
/** The texts of the leaves, in reading order. */
export const texts = (nodes) => nodes.map((n) => ("children" in n ? texts(n.children) : n.text)).flat();
/** The nodes without their uuids (and, with `drop`, without other keys too). */
export const strip = (nodes, drop = []) =>
  JSON.parse(JSON.stringify(nodes, (k, v) => (k === "uuid" || drop.includes(k) ? undefined : v)));
export const hasContainer = (nodes) => JSON.stringify(nodes).includes('"container"');

// ------------------------------------------------------------- files on disk

/** Every entry below `folder`, relative, folders ending in "/", sorted. */
export function scan(folder) {
  const out = [];
  const walk = (dir, prefix) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      out.push(e.isDirectory() ? `${prefix}${e.name}/` : `${prefix}${e.name}`);
      if (e.isDirectory()) walk(join(dir, e.name), `${prefix}${e.name}/`);
    }
  };
  if (existsSync(folder)) walk(folder, "");
  return out.sort();
}

export async function waitForDisk(folder, expected, what, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  let got;
  while (Date.now() < until) {
    got = scan(folder);
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    await sleep(50);
  }
  assert.deepEqual(got, expected, what);
}

/** The addresses the opener stand-in wrote to `file`: its complete lines (one still being written has no end yet). */
export function openedAddresses(file) {
  return existsSync(file) ? readFileSync(file, "utf8").split("\n").slice(0, -1) : [];
}

/** Waits until the opener stand-in has written more than `known` addresses to `file`; returns them all. */
export async function waitForOpened(file, known = 0, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const lines = openedAddresses(file);
    if (lines.length > known) return lines;
    if (Date.now() > until) throw new Error(`no address was opened: ${JSON.stringify(lines)}`);
    await sleep(50);
  }
}

/** Polls the JSON document at `file` until check(nodes) holds; returns the nodes. */
export async function waitForFile(file, check, what, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = JSON.parse(readFileSync(file, "utf8"));
      if (check(last)) return last;
    } catch (error) {
      last = String(error);
    }
    if (Date.now() > until) throw new Error(`${what}: ${JSON.stringify(last)}`);
    await sleep(150);
  }
}

/** Waits until the file on disk holds `nodes` (compared without uuids). */
export async function waitForSaved(file, nodes, drop = [], timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      const saved = JSON.parse(readFileSync(file, "utf8"));
      assert.deepEqual(strip(saved, drop), strip(nodes, drop), "the file on disk");
      return saved;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    await sleep(200);
  }
}

// ------------------------------------------------------------- the suggestion stand-in

/** A control request to a stand-in: GET without a body, POST with one. */
export async function control(standin, path, body) {
  const res = await fetch(standin.url + path, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}

export const md = (text) => ({ type: "markdown_delta", delta: { type: "text", text } });

/**
 * A stream that answers `pieces` (each after `delayMs`, in a batch of its own), then holds the `rest` until the
 * stand-in's release.
 */
export const heldAnswer = (pieces, rest, delayMs) => ({
  status: 200,
  steps: [
    { records: [{ type: "message_start" }] },
    ...pieces.flatMap((piece) => [{ delay: delayMs }, { records: [md(piece)] }]),
    { hold: true },
    ...rest.map((piece) => ({ records: [md(piece)] })),
    { records: [{ type: "message_stop" }] },
  ],
});

/** What no document the writer can undo or redo to, nor its file, may hold: a container, a loading flag, a masked mark. */
export function halfStates(nodes) {
  const found = [];
  const visit = (list, at) =>
    list.forEach((node, i) => {
      const path = [...at, i].join(",");
      if (node.type === "container") found.push(`container at ${path}`);
      if (node.is_loading === true) found.push(`is_loading at ${path}`);
      if ("masked" in node) found.push(`masked at ${path}`);
      if (node.children) visit(node.children, [...at, i]);
    });
  visit(nodes, []);
  return found;
}
export const progress = (text) => ({ type: "content_block_delta", item_id: "item-1", delta: { type: "text", text } });

/**
 * A stream: start, the Markdown pieces `delayMs` apart (with the progress
 * text when `withProgress`), then stop, or a cut connection when `stop` is false.
 */
export const answer = (pieces, { stop = true, delayMs = 150, withProgress = true } = {}) => ({
  status: 200,
  steps: [
    { records: [{ type: "message_start" }] },
    ...pieces.flatMap((piece) => [
      { delay: delayMs },
      { records: withProgress ? [md(piece), progress(piece)] : [md(piece)] },
    ]),
    ...(stop ? [{ records: [{ type: "message_stop" }] }] : [{ delay: 100 }, { close: true }]),
  ],
});

/**
 * The common ground of a file of AI tests, set up by node:test hooks. Before
 * all: the suggestion stand-in, the program talking to it, the folder
 * ~/Documents/ws, the page's test hooks `hooks` loaded in turn, the access
 * token `token` set and, with `workspace`, the folder opened as the workspace;
 * last, ready(session) does the file's own set-up (node:test starts the
 * before-all hooks of a file together, so a second one would not wait for this).
 * Before each test: the stand-in's scripts and requests reset, the toasts
 * dismissed. After all: the program closed, the stand-in stopped.
 *
 * The session holds app, standin and ws once it is set up;
 * control(path, body) talks to the stand-in, writeDoc(nodes) writes a new
 * document `${docPrefix}-N.json` into ws and returns its path.
 */
export function suggestionSession({ token, hooks, workspace = false, docPrefix = "doc", ready = () => undefined }) {
  let docs = 0;
  const session = {
    app: null,
    standin: null,
    ws: null,
    control: (path, body) => control(session.standin, path, body),
    writeDoc(nodes) {
      docs += 1;
      const file = join(session.ws, `${docPrefix}-${docs}.json`);
      writeFileSync(file, JSON.stringify(nodes));
      return file;
    },
  };
  before(async () => {
    session.standin = await startServer("suggestion-server.mjs");
    const app = await startApp({ env: { ZORVI_PRODUCT_API_URL: session.standin.url } });
    session.app = app;
    session.ws = join(app.home, "Documents", "ws");
    mkdirSync(session.ws, { recursive: true });
    for (const name of hooks) await app.hook(name);
    await app.execute(`window.__ZORVI_TEST__.ai.setAccessToken(arguments[0]);`, token);
    if (workspace) {
      // Tools and accepted edits reach documents of the workspace folder only.
      const set = await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         Promise.resolve(window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]))
           .then(() => done(true), (e) => done(String(e)));`,
        session.ws,
      );
      assert.equal(set, true);
    }
    await ready(session);
  });
  after(async () => {
    await session.app?.close();
    await session.standin?.stop();
  });
  beforeEach(async () => {
    await session.control("/__control/reset", {});
    await session.app.execute(`window.__ZORVI_TEST__.ai.dismissToasts();`);
  });
  return session;
}

// ------------------------------------------------------------- the page

/** The toast a writer meets when the service answers 429, in each language. */
export const RATE_LIMIT_TOASTS = [
  ["en", "Too many requests, please try again later or upgrade your plan."],
  ["ko", "요청이 너무 많습니다. 나중에 다시 시도하거나 플랜을 업그레이드해주세요."],
];

/** Dismisses the toasts on screen and gives them the time to leave it. */
export async function clearToasts(app) {
  await app.execute(`window.__ZORVI_TEST__.ai.dismissToasts();`);
  await sleep(600);
}

/** Switches the interface language through the i18n of the page's test hook `hook`. */
export const setLanguage = (app, language, hook = "editor") =>
  app.execute(
    `return window.__ZORVI_TEST__[arguments[1]].i18n.changeLanguage(arguments[0]).then(() => null);`,
    language,
    hook,
  );

/**
 * Starts recording every toast that appears from now on, with its last text, also one that has left by the time it is
 * read: a check of "exactly this toast" then does not depend on how long the toast stays on screen. Toasts already on
 * screen (leaving ones among them) are not recorded.
 */
export const watchToasts = (app) =>
  app.execute(`
    window.__toastWatch?.observer.disconnect();
    const old = new Set(document.querySelectorAll("[data-sonner-toast]"));
    const seen = new Map();
    const look = () => {
      for (const t of document.querySelectorAll("[data-sonner-toast]")) if (!old.has(t)) seen.set(t, t.textContent);
    };
    const observer = new MutationObserver(look);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    window.__toastWatch = { observer, seen, look };`);

/** The texts of the toasts that appeared since watchToasts, in their order. */
export const watchedToasts = (app) =>
  app.execute(`window.__toastWatch.look(); return [...window.__toastWatch.seen.values()];`);

/** Centre of the element matching css in the viewport, or null. */
export function centre(app, css) {
  return app.execute(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    css,
  );
}

export function mouse(app, actions, options) {
  return app.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }], options);
}

/** A left click at a point of the viewport. */
export function clickAt(app, { x, y }) {
  return mouse(app, [
    { type: "pointerMove", origin: "viewport", x, y, duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ]);
}

/** Presses and releases each key in turn (WebDriver key values). */
export function typeKeys(app, keys) {
  const actions = keys.flatMap((k) => [
    { type: "keyDown", value: k },
    { type: "keyUp", value: k },
  ]);
  return app.actions([{ type: "key", id: "keyboard", actions }]);
}

/** Holds the modifiers while each key is pressed and released in turn (Shift+Left four times). */
export function chord(app, modifiers, keys) {
  const actions = [
    ...modifiers.map((m) => ({ type: "keyDown", value: m })),
    ...keys.flatMap((k) => [
      { type: "keyDown", value: k },
      { type: "keyUp", value: k },
    ]),
    ...modifiers.map((m) => ({ type: "keyUp", value: m })),
  ];
  return app.actions([{ type: "key", id: "keyboard", actions }]);
}

// The context menu opens on the "contextmenu" event at the row. It is sent
// from the page: a right button pressed through WebDriver stays pressed in the
// web view's view of the mouse once the menu has opened, and every later press
// of the left button then reads as a move.
export function rightClick(app, point) {
  return app.execute(
    `const [x, y] = arguments;
     document.elementFromPoint(x, y).dispatchEvent(new MouseEvent("contextmenu",
       { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2, buttons: 2 }));
     return true;`,
    point.x,
    point.y,
  );
}

export const fileRow = (path) => `[data-testid="file-tree-file"][data-path="${path}"]`;

/** Centre of the tree row of the file at `path`, once it is shown. */
export async function rowCentre(app, path) {
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(path));
  return centre(app, fileRow(path) + " [data-sidebar='menu-button']");
}

/**
 * Presses on `from`, holds, moves to `to` and releases there. Before the
 * release `whileOver` runs (the pointer still pressed) and its answer is returned.
 */
export async function drag(
  app,
  from,
  to,
  { holdMs, firstMove = { x: 0, y: 0 }, firstMoveMs = 0, whileOver = async () => null },
) {
  await mouse(
    app,
    [
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 0 },
      { type: "pointerDown", button: 0 },
      ...(firstMoveMs
        ? [
            {
              type: "pointerMove",
              origin: "viewport",
              x: from.x + firstMove.x,
              y: from.y + firstMove.y,
              duration: firstMoveMs,
            },
          ]
        : []),
      { type: "pause", duration: holdMs },
      {
        type: "pointerMove",
        origin: "viewport",
        x: Math.round((from.x + to.x) / 2),
        y: Math.round((from.y + to.y) / 2),
        duration: 150,
      },
      { type: "pointerMove", origin: "viewport", x: to.x, y: to.y, duration: 150 },
      { type: "pause", duration: 100 },
    ],
    { release: false },
  );
  const seen = await whileOver();
  await mouse(app, [{ type: "pointerUp", button: 0 }]);
  await sleep(300);
  return seen;
}

/**
 * Where the text `text` ends (or, with `word`, where that word inside it
 * ends) in the editable's block whose own text is `text`; the block is
 * scrolled into view first. {x, y} in the viewport.
 */
export function textEnd(app, text, word = null) {
  return app.execute(
    `const [text, word] = arguments;
     const blocks = [...document.querySelectorAll('[data-testid="editable"] [data-slate-node="element"]')];
     // The text of the leaves only (a hint beside the caret is no part of it).
     const own = (b) => [...b.querySelectorAll("[data-slate-string]")].map((s) => s.textContent).join("");
     const block = blocks.reverse().find((b) => own(b) === text);
     if (!block) return null;
     block.scrollIntoView({ block: "center" });
     const strings = [...block.querySelectorAll("[data-slate-string]")];
     let node = null, offset = 0;
     if (word === null) {
       const last = strings.at(-1).firstChild;
       node = last; offset = last.textContent.length;
     } else {
       for (const s of strings) {
         const at = s.textContent.indexOf(word);
         if (at >= 0) { node = s.firstChild; offset = at + word.length; break; }
       }
       if (!node) return null;
     }
     const range = document.createRange();
     range.setStart(node, Math.max(0, offset - 1));
     range.setEnd(node, offset);
     const r = [...range.getClientRects()].at(-1);
     return { x: Math.floor(r.right) - 1, y: Math.round(r.top + r.height / 2) };`,
    text,
    word,
  );
}

/** Clicks at the end of the editable's block whose text is `text` (or of `word` in it): the caret goes there. */
export async function clickEndOf(app, text, word = null) {
  const until = Date.now() + WAIT_MS;
  let point = null;
  while (!point && Date.now() < until) {
    point = await textEnd(app, text, word);
    if (!point) await sleep(100);
  }
  assert.ok(point, `no block "${text}" in the editable`);
  await sleep(100); // let the scroll settle
  point = await textEnd(app, text, word);
  await clickAt(app, point);
  await sleep(150);
}

/** Centre of the first content badge labelled `label`, once the badge bar shows it. */
export function badgeCentre(app, label) {
  return app.waitFor(
    `const b = [...document.querySelectorAll('[data-slot="badge"]')].find((e) => e.textContent === arguments[0]);
     if (!b) return null; const r = b.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    10000,
    label,
  );
}

/**
 * Drags the badge labelled `label` with a real pointer to `to` (viewport) in ten steps and drops it there, as a writer
 * does: the button is let go once the page shows the badge's skeleton at the target, however long the page takes to
 * follow the pointer. Returns whether the page showed a target.
 */
export async function dragBadge(app, label, to) {
  const from = await badgeCentre(app, label);
  const moves = [];
  for (let i = 1; i <= 10; i++) {
    moves.push({
      type: "pointerMove",
      duration: 20,
      origin: "viewport",
      x: Math.round(from.x + ((to.x - from.x) * i) / 10),
      y: Math.round(from.y + ((to.y - from.y) * i) / 10),
    });
  }
  try {
    await mouse(
      app,
      [
        { type: "pointerMove", duration: 0, origin: "viewport", x: from.x, y: from.y },
        { type: "pause", duration: 100 },
        { type: "pointerDown", button: 0 },
        { type: "pause", duration: 100 },
        ...moves,
      ],
      { release: false },
    );
    // Let go once the skeleton shows in the element under the pointer's last
    // place: on its way the pointer crossed other elements, and on a loaded
    // machine the page may still show the skeleton in one of those.
    await app.waitFor(
      `const skeleton = document.querySelector('[data-testid="editable"] [data-slot="skeleton"]');
       const target = skeleton && skeleton.closest('[data-slate-node="element"]');
       if (!target) return false;
       const preview = [...target.children].find((child) => child.contains(skeleton));
       return target.getBoundingClientRect().top <= arguments[0] && arguments[0] <= preview.getBoundingClientRect().top;`,
      30000,
      to.y,
    );
    return true;
  } catch {
    // No target showed: the drop lands on nothing, as a writer's would there.
    return false;
  } finally {
    await mouse(app, [{ type: "pointerUp", button: 0 }]);
  }
}

/**
 * Where a badge aimed at the `index`-th paragraph of the editable lands best:
 * the left part of the paragraph, where the badge overlaps it most.
 */
export function paragraphDropPoint(app, index) {
  return app.execute(
    `const ed = document.querySelector('[data-testid="editable"]').getBoundingClientRect();
     const r = document.querySelector('[data-testid="editable"] > p:nth-of-type(' + arguments[0] + ')').getBoundingClientRect();
     return { x: Math.round(ed.left + 40), y: Math.round(r.top + r.height / 2) };`,
    index,
  );
}

// ------------------------------------------------------------- the editor hook of the test build
// For tests of one editor feature: a document opened, the caret placed and the
// editor's value read through the page's test hook.

/**
 * Page code: whether the page shows the editable of the document at
 * arguments[0] (the one shown before stays until the new one is drawn whole).
 */
export const SHOWS_DOCUMENT = `(() => {
  const h = window.__ZORVI_TEST__.editor;
  const e = h.editorOf(arguments[0]);
  if (!e) return false;
  try {
    const editable = h.ReactEditor.toDOMNode(e, e);
    return editable.isConnected && editable.getAttribute('data-testid') === 'editable';
  } catch {
    return false;
  }
})()`;

/** Opens the document at `file` in the editor page and waits for its editable. */
export async function openDoc(app, file) {
  await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
  await app.waitFor(`return ${SHOWS_DOCUMENT};`, 10000, file);
}

/**
 * Opens the document at `file` in a program whose frame may still be starting
 * (and route elsewhere when it is done): opens it again until its editable
 * shows.
 */
export async function openDocWhileStarting(app, file, timeoutMs = 40000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
    try {
      await app.waitFor(`return ${SHOWS_DOCUMENT};`, 3000, file);
      return;
    } catch (e) {
      if (Date.now() > until) throw e;
    }
  }
}

/** Focuses the editor of `file` with the caret at the end of the document. */
export async function caretToEnd(app, file) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e);
     h.Transforms.select(e, h.Editor.end(e, []));`,
    file,
  );
  await sleep(100);
}

/** The editor's value for `file`. */
export const editorChildren = (app, file) =>
  app.execute(`return JSON.parse(JSON.stringify(window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children));`, file);

/** Polls the editor's value for `file` until predicate(nodes) holds; returns the nodes. */
export async function waitForEditor(app, file, predicate, what, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await editorChildren(app, file);
    if (predicate(last)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: ${JSON.stringify(last)}`);
}
