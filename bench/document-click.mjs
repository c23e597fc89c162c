// Opening a document as a writer does: a click on its row in the file tree
// (pointer actions through the real window) until the frame that shows its
// text (the window's view of it drawn, and the document's first and last
// blocks in the editable), against a plain contenteditable element of the
// editor's own width given the whole text (the paragraphs, or markdown-it's
// HTML of the Markdown) by a click in the same window. Both are timed from the
// press of the pointer. Frames are watched until 3 s after the text is shown:
// the longest gap between two of them while it opens and after. Each document
// is opened for the first time in every round (a copy of its own), then opened
// again while its editor is kept. Between two opens the tree's small
// "rest" document is shown. Prints min/median/max; asserts nothing.
// Run through bench/run-document-click.sh (needs the test build and a display).
// BENCH_CLICK_CASES=json-20,md-2kb picks cases, BENCH_ROUNDS the rounds (3);
// BENCH_CLICK_STEPS=1 prints, under each document, when (ms from the press,
// medians) the page reached each step of its open that it marks on its
// performance timeline ("open:…"), up to the frame that showed it.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { loadavg } from "node:os";
import { join } from "node:path";
import { listening, sleep, startApp } from "../tests/e2e/harness.mjs";
import { BACKEND_PORT, startServices } from "../tests/e2e/frame-helpers.mjs";
import { SHOWN } from "./editor-shown.mjs";
import { markdownText, sentence } from "./texts.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const ONLY = process.env.BENCH_CLICK_CASES ? process.env.BENCH_CLICK_CASES.split(",") : null;
const STEPS = process.env.BENCH_CLICK_STEPS === "1";
const LIMIT_MS = 180000;
const AFTER_MS = 3000;
const require = createRequire(new URL("../web/package.json", import.meta.url));
const MarkdownIt = require("markdown-it");

function jsonCase(size) {
  const nodes = Array.from({ length: size }, (_, i) => ({ type: "p", children: [{ text: sentence(i) }] }));
  return {
    name: `json-${size}`,
    label: `JSON, ${size.toLocaleString("en")} paragraphs`,
    ext: "json",
    text: JSON.stringify(nodes),
    html: nodes.map((n) => `<p>${n.children[0].text}</p>`).join(""),
  };
}

// Ordinary Markdown of about `kb` kB: headings, paragraphs with marks, lists.
function markdownCase(kb, label) {
  const text = markdownText(kb * 1024);
  return {
    name: `md-${label}`,
    label: `Markdown, ${label.toUpperCase()}`,
    ext: "md",
    text,
    html: new MarkdownIt().render(text),
  };
}

const CASES = [
  () => jsonCase(20),
  () => jsonCase(200),
  () => jsonCase(2000),
  () => jsonCase(10000),
  () => jsonCase(50000),
  () => markdownCase(2, "2kb"),
  () => markdownCase(10, "10kb"),
  () => markdownCase(50, "50kb"),
  () => markdownCase(125, "125kb"),
  () => markdownCase(1024, "1mb"),
];

// In the page: from the next press of the pointer, frames are followed until
// AFTER_MS after `drawn()` first holds; `drawn` is timed to the end of the
// frame in which it holds (a task posted from that frame's animation callback
// runs after its style, layout and paint). arguments[0]: the path of the
// document, or null for the plain element.
const FOLLOW = `
  const file = arguments[0];
  ${SHOWN}
  const drawn = () => {
    if (file !== null) return shown(file);
    const plain = document.getElementById('bench-plain');
    return !!plain && plain.childElementCount > 0;
  };
  const w = window.__click = { t0: null, ms: null, openGap: 0, afterGap: 0, finished: false };
  let last = null, shownAt = null;
  const frames = [];
  const frame = (now) => {
    if (shownAt === null) frames.push(now);
    if (last !== null) {
      const gap = now - last;
      if (shownAt === null) w.openGap = Math.max(w.openGap, gap);
      else w.afterGap = Math.max(w.afterGap, gap);
    }
    last = now;
    if (shownAt === null && w.ms === null && drawn()) {
      shownAt = now;
      w.steps = performance.getEntriesByType('mark')
        .filter((m) => m.name.startsWith('open:') && m.startTime >= w.t0)
        .map((m) => [m.name.slice(5), m.startTime - w.t0]);
      w.steps.push(['frame', now - w.t0]);
      w.frames = frames.map((f) => f - w.t0);
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (w.ms = performance.now() - w.t0);
      channel.port2.postMessage(0);
    }
    if (shownAt !== null && now - shownAt > ${AFTER_MS}) w.finished = true;
    else if (performance.now() - w.t0 < ${LIMIT_MS}) requestAnimationFrame(frame);
    else w.finished = true;
  };
  addEventListener('pointerdown', (event) => {
    const now = performance.now();
    // The event's own time when it is on the page's clock, else its handling's.
    w.t0 = event.timeStamp > now - 1000 && event.timeStamp <= now ? event.timeStamp : now;
    requestAnimationFrame(frame);
    addEventListener('click', () => (w.clickAt = performance.now() - w.t0), { capture: true, once: true });
  }, { capture: true, once: true });`;

/** Presses and releases the pointer at the middle of the element `css` names (brought into view first). */
async function clickAt(app, css) {
  const at = await app.execute(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     el.scrollIntoView({ block: 'nearest' });
     const box = el.getBoundingClientRect();
     return { x: Math.round(box.left + Math.min(40, box.width / 2)), y: Math.round(box.top + box.height / 2) };`,
    css,
  );
  if (!at) throw new Error(`nothing to click: ${css}`);
  await app.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: "viewport", x: at.x, y: at.y, duration: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}

async function waitFinished(app) {
  const until = Date.now() + LIMIT_MS + AFTER_MS + 30000;
  while (Date.now() < until) {
    let state = null;
    try {
      state = await app.execute("return window.__click && window.__click.finished ? window.__click : null;");
    } catch {
      // the page is busy past the driver's wait; ask again
    }
    if (state) return state;
    await sleep(250);
  }
  throw new Error("the open did not end");
}

const settle = async (app) => {
  await app.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 50));`);
  await sleep(700);
};

const rowCss = (path) =>
  `[data-testid="file-tree-file"][data-path=${JSON.stringify(path)}] [data-sidebar="menu-button"]`;

/** Clicks the row of `path` and follows the frames; answers { ms, openGap, afterGap }. */
async function clickOpen(app, path) {
  await app.execute(FOLLOW, path);
  await clickAt(app, rowCss(path));
  const state = await waitFinished(app);
  await settle(app);
  return state;
}

async function clickPlain(app, html, box) {
  await app.execute(
    `const [html, box] = arguments;
     const layer = document.createElement('div');
     layer.id = 'bench-layer';
     layer.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:2147483647';
     const button = document.createElement('button');
     button.id = 'bench-button';
     button.textContent = 'open';
     button.style.cssText = 'display:block;margin:8px;padding:4px 12px';
     const plain = document.createElement('div');
     plain.id = 'bench-plain';
     plain.contentEditable = 'true';
     plain.style.cssText = 'width:' + box.width + 'px;margin-left:' + box.left + 'px;font:' + box.font + ';padding:' + box.padding;
     button.addEventListener('click', () => { plain.innerHTML = html; });
     layer.append(button, plain);
     document.body.appendChild(layer);`,
    html,
    box,
  );
  await settle(app);
  await app.execute(FOLLOW, null);
  await clickAt(app, "#bench-button");
  const state = await waitFinished(app);
  await app.execute(`document.getElementById('bench-layer').remove();`);
  await settle(app);
  return state;
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const fmt = (v) => (v === null || v === undefined ? "—" : v.toFixed(0));
const spread = (xs) => {
  const s = sorted(xs);
  return `${fmt(s[0])}/${fmt(median(s))}/${fmt(s[s.length - 1])}`;
};
const pick = (list, key) => list.map((s) => (s[key] === null ? Infinity : s[key]));
const HEADER =
  "document                        editor         plain    ratio   gap open  gap after  plain gaps     again  again gaps";
function line({ c, plain, editor, again }) {
  const e = pick(editor, "ms");
  const p = pick(plain, "ms");
  const max = (list, key) => fmt(Math.max(...pick(list, key)));
  return `${c.label.padEnd(26)} ${spread(e).padStart(13)} ${spread(p).padStart(13)} ${(median(e) / median(p))
    .toFixed(2)
    .padStart(8)} ${max(editor, "openGap").padStart(10)} ${max(editor, "afterGap").padStart(10)} ${`${max(
    plain,
    "openGap",
  )}/${max(plain, "afterGap")}`.padStart(
    11,
  )} ${fmt(median(pick(again, "ms"))).padStart(9)} ${`${max(again, "openGap")}/${max(again, "afterGap")}`.padStart(
    11,
  )}`;
}

/** The median time of each step the opens marked, in the order of the first open's marks. */
function stepsLine(label, opens) {
  const names = (opens[0].steps ?? []).map(([name]) => name);
  const at = names.map((name) => {
    const times = opens.map((o) => (o.steps ?? []).find(([n]) => n === name)?.[1]).filter((t) => t !== undefined);
    return `${name} ${times.length ? fmt(median(times)) : "—"}`;
  });
  const clicks = opens.map((o) => o.clickAt).filter((t) => t !== undefined);
  const click = clicks.length ? `click ${fmt(median(clicks))}, ` : "";
  const frames = (opens[0].frames ?? []).map(fmt).join(" ");
  return `    ${label.padEnd(6)} ${click}${at.join(", ")}; frames of the first: ${frames}`;
}

const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
console.log(`load average at start: ${load()}`);
console.log(HEADER);
const services = (await listening(Number(BACKEND_PORT))) ? null : await startServices();
const app = await startApp();
const results = [];
try {
  await app.hook("workspace");
  await app.hook("editor");
  await app.waitFor(`return !!document.querySelector('[data-testid="sidebar-container"]');`, 30000);
  const ws = join(app.home, "Documents", "open");
  mkdirSync(ws, { recursive: true });
  const rest = join(ws, "0-rest.json");
  writeFileSync(rest, JSON.stringify([{ type: "p", children: [{ text: "Between two opens." }] }]));
  const cases = CASES.map((make) => make()).filter((c) => !ONLY || ONLY.includes(c.name));
  const fileOf = (c, round) => join(ws, `${c.name}-${round}.${c.ext}`);
  for (const c of cases) for (let r = 0; r < ROUNDS; r++) writeFileSync(fileOf(c, r), c.text);
  await app.execute(`window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]);`, ws);
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 30000, rowCss(rest));
  // The start's own work and its warming are over before anything is timed.
  await sleep(4000);
  await clickOpen(app, rest);
  const box = await app.execute(
    `const ed = document.querySelector('[data-testid="editable"]');
     const box = ed.getBoundingClientRect(), style = getComputedStyle(ed);
     return { width: box.width, left: box.left, font: style.font, padding: style.padding };`,
  );
  for (const c of cases) {
    const row = { c, plain: [], editor: [], again: [] };
    for (let r = 0; r < ROUNDS; r++) {
      row.plain.push(await clickPlain(app, c.html, box));
      row.editor.push(await clickOpen(app, fileOf(c, r)));
      await clickOpen(app, rest);
    }
    for (let r = 0; r < ROUNDS; r++) {
      row.again.push(await clickOpen(app, fileOf(c, 0)));
      await clickOpen(app, rest);
    }
    results.push(row);
    console.log(`${line(row)}   (load average now: ${load()})`);
    if (STEPS) {
      console.log(stepsLine("first", row.editor));
      console.log(stepsLine("again", row.again));
    }
  }
} finally {
  await app.close();
  await services?.stop();
}

console.log(
  `document open by a click on its row → its text painted, ms, min/median/max of ${ROUNDS}; anchor: a plain contenteditable\n` +
    `of the editor's width given the whole text by a click; ratio of medians; frame gaps: the longest while it opens and in\n` +
    `the ${AFTER_MS / 1000} s after, max over rounds; again: the document clicked again while its editor is kept`,
);
console.log(HEADER);
for (const row of results) console.log(line(row));
console.log(`load average at end: ${load()}`);
