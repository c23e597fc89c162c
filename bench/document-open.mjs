// Opening a long document: a 10,000-paragraph JSON document and a 1 MB
// Markdown file, from the open request to the frame in which the editable
// shows the window's view of it (the blocks in the window drawn, and the
// document's first and last blocks in the editable, ready for the caret's
// jumps), against a plain contenteditable element given the same text in the
// same web view (the paragraphs, or markdown-it's HTML of the Markdown), which
// lays out all of it. Also the longest gap between two frames while it opens
// and in the 3 s after it is shown, the resident memory that the open adds to
// the program and its WebKit processes, and, once open, a jump of the window
// to the document's middle and to its end (as a drag of the scroll bar does)
// until the frame that shows it drawn. Each side runs in a fresh program. Prints figures; asserts nothing.
// Run through bench/run-document-open.sh (needs the test build and a display).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { loadavg } from "node:os";
import { join } from "node:path";
import { sleep, startApp } from "../tests/e2e/harness.mjs";
import { SHOWN } from "./editor-shown.mjs";
import { markdownText, sentence } from "./texts.mjs";
import { processTree } from "../tests/e2e/process-tree.mjs";

const LIMIT_S = Number(process.env.BENCH_OPEN_LIMIT_S || 120);
const AFTER_MS = 3000;
const ONLY = process.env.BENCH_OPEN_CASES ? process.env.BENCH_OPEN_CASES.split(",") : null;
const require = createRequire(new URL("../web/package.json", import.meta.url));
const MarkdownIt = require("markdown-it");

function jsonCase() {
  const size = 10000;
  const nodes = Array.from({ length: size }, (_, i) => ({
    type: "p",
    children: [{ text: sentence(i) }],
  }));
  const html = nodes.map((n) => `<p>${n.children[0].text}</p>`).join("");
  return {
    name: "json-10000",
    label: "10,000-paragraph JSON",
    ext: "json",
    text: JSON.stringify(nodes),
    html,
  };
}

// About 1 MB of ordinary Markdown: headings, paragraphs with marks, lists.
function markdownCase() {
  const text = markdownText(1024 * 1024);
  return {
    name: "md-1mb",
    label: "1 MB Markdown",
    ext: "md",
    text,
    html: new MarkdownIt().render(text),
  };
}

/** Resident kB of the program and its WebKit processes. */
function residentKb(app) {
  let kb = 0;
  for (const { pid } of processTree(app.pid())) {
    try {
      const m = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {
      // ended
    }
  }
  return kb;
}

// Follows the frames from now on: the longest gap between two of them until
// the document is shown and in the AFTER_MS after, and the time of the first
// frame after the document is shown (a task posted from that frame's
// animation callback runs after its style, layout and paint).
// arguments[0]: null for the plain element (shown at once), else the path of
// the document.
const FOLLOW_FRAMES = `
  const file = arguments[0];
  ${SHOWN}
  const done = () => shown(file);
  const w = window.__open = {
    t0: performance.now(), last: performance.now(), gap: 0, afterGap: 0, first: null, painted: null, finished: false,
  };
  let shownAt = null;
  const started = () => {
    const ed = file === null ? document.getElementById('bench-plain') : document.querySelector('[data-testid="editable"]');
    return !!ed && ed.childElementCount > 0;
  };
  const frame = (now) => {
    if (shownAt !== null) {
      w.afterGap = Math.max(w.afterGap, now - w.last);
      w.last = now;
      if (now - shownAt > ${AFTER_MS}) w.finished = true;
      else requestAnimationFrame(frame);
      return;
    }
    w.gap = Math.max(w.gap, now - w.last);
    w.last = now;
    if (w.first === null && started()) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (w.first = performance.now() - w.t0);
      channel.port2.postMessage(0);
    }
    if (done()) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (w.painted = performance.now() - w.t0);
      channel.port2.postMessage(0);
      shownAt = now;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

async function waitPainted(app) {
  const until = Date.now() + LIMIT_S * 1000;
  while (Date.now() < until) {
    let state = null;
    try {
      state = await app.execute("return window.__open && window.__open.finished ? window.__open : null;");
    } catch {
      // the page is busy past the driver's wait; ask again
    }
    if (state)
      return {
        ms: state.painted,
        gap: state.gap,
        afterGap: state.afterGap,
        first: state.first ?? state.painted,
      };
    await sleep(200);
  }
  return null;
}

async function settle() {
  await sleep(1500);
}

// Moves the window to a share of the page's height (0.5 the middle, 1 the end)
// and answers the ms until the end of the frame that shows it drawn.
const JUMP = `
  const [file, share, finish] = arguments;
  ${SHOWN}
  const t0 = performance.now();
  window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * share);
  const frame = () => {
    if (shown(file)) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => finish(performance.now() - t0);
      channel.port2.postMessage(0);
    } else if (performance.now() - t0 > 60000) finish(null);
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

async function jumps(app, file) {
  const middle = await app.executeAsync(JUMP, file, 0.5);
  await sleep(300);
  const end = await app.executeAsync(JUMP, file, 1);
  return { middle, end };
}

async function measurePlain(c) {
  const app = await startApp();
  try {
    await app.hook("editor");
    await settle();
    const before = residentKb(app);
    await app.execute(
      `document.getElementById('root').style.display = 'none';
       const plain = document.createElement('div');
       plain.id = 'bench-plain';
       plain.contentEditable = 'true';
       plain.style.padding = '2rem';
       document.body.appendChild(plain);
       window.__html = arguments[0];`,
      c.html,
    );
    await app.execute(`${FOLLOW_FRAMES}; document.getElementById('bench-plain').innerHTML = window.__html;`, null);
    const result = await waitPainted(app);
    await settle();
    const addedKb = residentKb(app) - before;
    return { ...result, addedKb, ...(await jumps(app, null)) };
  } finally {
    await app.close();
  }
}

async function measureEditor(c) {
  const app = await startApp();
  try {
    await app.hook("editor");
    const ws = join(app.home, "Documents", "bench");
    mkdirSync(ws, { recursive: true });
    const file = join(ws, `${c.name}.${c.ext}`);
    writeFileSync(file, c.text);
    await settle();
    const before = residentKb(app);
    // Painted: the editable holds as many top-level nodes as the document.
    await app.execute(`${FOLLOW_FRAMES}; window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
    const result = await waitPainted(app);
    await settle();
    const addedKb = residentKb(app) - before;
    return {
      ...(result ?? { ms: null, gap: null, afterGap: null }),
      addedKb,
      ...(result ? await jumps(app, file) : { middle: null, end: null }),
    };
  } finally {
    await app.close();
  }
}

const fmt = (v, d = 0) => (v === null || v === undefined ? `> ${LIMIT_S * 1000}` : v.toFixed(d));
console.log(
  `load average at start: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
const rows = [];
for (const make of [jsonCase, markdownCase]) {
  const c = make();
  if (ONLY && !ONLY.includes(c.name)) continue;
  const plain = await measurePlain(c);
  const editor = await measureEditor(c);
  rows.push({ c, plain, editor });
  console.log(
    `measured ${c.label}; load average now: ${loadavg()
      .map((l) => l.toFixed(1))
      .join(" ")}`,
  );
}
console.log(
  "document open: request → the window's view drawn and → first blocks painted, ms; longest frame gap while opening and\n" +
    `in the ${AFTER_MS / 1000} s after it is shown (open/after), ms; resident memory added, MiB`,
);
console.log(
  "document                editor ms  plain ms   ratio  editor first  plain first   editor gap    plain gap  editor MiB  plain MiB  ratio",
);
for (const { c, plain, editor } of rows) {
  const ratio = editor.ms && plain.ms ? (editor.ms / plain.ms).toFixed(2) : "—";
  const mem = plain.addedKb > 0 ? (editor.addedKb / plain.addedKb).toFixed(2) : "—";
  console.log(
    `${c.label.padEnd(22)} ${fmt(editor.ms).padStart(10)} ${fmt(plain.ms).padStart(9)} ${ratio.padStart(7)} ${fmt(editor.first).padStart(13)} ${fmt(plain.first).padStart(12)} ${`${fmt(
      editor.gap,
    )}/${fmt(editor.afterGap)}`.padStart(
      12,
    )} ${`${fmt(plain.gap)}/${fmt(plain.afterGap)}`.padStart(12)} ${(editor.addedKb / 1024).toFixed(0).padStart(11)} ${(
      plain.addedKb / 1024
    )
      .toFixed(0)
      .padStart(10)} ${mem.padStart(6)}`,
  );
}
console.log("once open: the window moved to the middle and to the end → shown drawn, ms");
console.log("document                editor middle  plain middle  editor end  plain end");
for (const { c, plain, editor } of rows) {
  console.log(
    `${c.label.padEnd(22)} ${fmt(editor.middle).padStart(14)} ${fmt(plain.middle).padStart(13)} ${fmt(editor.end).padStart(11)} ${fmt(plain.end).padStart(10)}`,
  );
}
