// Key-to-next-frame latency while typing in a long document, in the editor
// page and, side by side in the same web view, in a plain contenteditable
// element holding the same text at the editable's own width: at the end and in
// the middle of 1,000 and 10,000 paragraphs, and at the end of the first,
// middle and last cell of the first, middle and last row of a 200-row table,
// once in a fresh program and once more after long documents (10,000
// paragraphs of JSON, 1 MB of Markdown) were opened in it. Also times two
// engine costs at 10,000 paragraphs: a whole-document selection and a paste of
// 500 blocks. Prints figures; asserts nothing.
// Run through bench/run-editor-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { sleep, startApp } from "../tests/e2e/harness.mjs";
import { SHOWN } from "./editor-shown.mjs";
import { markdownText, sentence } from "./texts.mjs";

const SIZES = [1000, 10000];
const TABLE_ROWS = 200;
const OPEN_LIMIT_MS = Number(process.env.BENCH_OPEN_LIMIT_S || 300) * 1000;
const CELLS = 3;
const KEYS = Number(process.env.BENCH_KEYS || 80);
const WARMUP = 8;

// In the page: from each key-down to the end of the frame that follows it
// (a task posted from that frame's animation callback runs after its
// style, layout and paint). Each channel is closed once its message came: in
// the web view a message takes the longer the more channels are open (a
// thousand left open make it 30 ms), so channels left open would make every
// later key look slower, the plain element's as the editor's.
const INSTALL_PROBE = `
  window.__latencies = [];
  window.__scripts = [];
  if (!window.__probe) {
    window.__probe = (event) => {
      if (event.key.length !== 1) return;
      const t0 = performance.now();
      // The key's own handlers (key down, input, the framework's change) end before this task.
      setTimeout(() => window.__scripts.push(performance.now() - t0), 0);
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          window.__latencies.push(performance.now() - t0);
          channel.port1.close();
        };
        channel.port2.postMessage(0);
      });
    };
    document.addEventListener('keydown', window.__probe, true);
  }`;

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

async function typeAndMeasure(app) {
  await app.execute(INSTALL_PROBE);
  // Words, as a writer types them: five letters and a space.
  for (let i = 0; i < KEYS + WARMUP; i++) await app.keys([i % 6 === 5 ? " " : String.fromCharCode(97 + (i % 26))]);
  await sleep(300);
  const all = await app.execute("return window.__latencies;");
  const sorted = all.slice(WARMUP).sort((a, b) => a - b);
  const scripts = (await app.execute("return window.__scripts;")).slice(WARMUP).sort((a, b) => a - b);
  return {
    n: sorted.length,
    p50: pct(sorted, 50),
    p95: pct(sorted, 95),
    script50: pct(scripts, 50),
  };
}

const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
console.log(`load average at start: ${load()}`);

// The documents: paragraphs, one table of TABLE_ROWS rows between two
// paragraphs, and about 1 MB of ordinary Markdown (headings, paragraphs with
// marks, lists), opened only.
const paragraphs = (size) =>
  Array.from({ length: size }, (_, i) => ({
    type: "p",
    children: [{ text: sentence(i) }],
  }));
const cellText = (r, c) => `Row ${r}, cell ${c}: some words in the cell`;
const tableDoc = () => [
  { type: "p", children: [{ text: "Before the table." }] },
  {
    type: "table",
    children: Array.from({ length: TABLE_ROWS }, (_, r) => ({
      type: "tr",
      children: Array.from({ length: CELLS }, (_, c) => ({
        type: "td",
        children: [{ text: cellText(r, c) }],
      })),
    })),
  },
  { type: "p", children: [{ text: "After the table." }] },
];
const tableHtml = () =>
  "<p>Before the table.</p><table><tbody>" +
  Array.from(
    { length: TABLE_ROWS },
    (_, r) => "<tr>" + Array.from({ length: CELLS }, (_, c) => `<td>${cellText(r, c)}</td>`).join("") + "</tr>",
  ).join("") +
  "</tbody></table><p>After the table.</p>";
const markdownOfAMegabyte = () => markdownText(1024 * 1024);

// Every place of the table: the end of the first, middle and last cell of the
// first, middle and last row.
const tableRows = [0, Math.floor(TABLE_ROWS / 2), TABLE_ROWS - 1];
const cellPlaces = [0, Math.floor(CELLS / 2), CELLS - 1];
const tablePlaces = tableRows.flatMap((r) =>
  cellPlaces.map((c) => ({
    where: `row ${r + 1} cell ${c + 1}`,
    path: [1, r, c, 0],
    plain: `tr:nth-child(${r + 1}) > td:nth-child(${c + 1})`,
  })),
);
const tableCase = (when) => ({
  name: `${TABLE_ROWS}-row table`,
  when,
  file: `table-${when.replace(/\W+/g, "-")}.json`,
  text: JSON.stringify(tableDoc()),
  html: tableHtml(),
  places: tablePlaces,
});
const paragraphCase = (size) => ({
  name: `${size} paragraphs`,
  when: "",
  file: `paragraphs-${size}.json`,
  text: JSON.stringify(paragraphs(size)),
  html: paragraphs(size)
    .map((n) => `<p>${n.children[0].text}</p>`)
    .join(""),
  places: [
    { where: "end", path: [size - 1, 0], plain: `p:nth-child(${size})` },
    { where: "middle", path: [size / 2, 0], plain: `p:nth-child(${size / 2 + 1})` },
  ],
});
// The long documents the second table waits for, opened only (when their own cases are not run).
const LONG = [
  { name: "10000 paragraphs", file: "paragraphs-10000.json", text: () => JSON.stringify(paragraphs(10000)) },
  { name: "1 MB Markdown", file: "long-1mb.md", text: markdownOfAMegabyte },
];

// The cases, in order: the table in a fresh program, the paragraphs, the long
// documents, the table again. BENCH_TYPING_CASES picks cases by the start of
// their names ("1000,table"); the second table opens the long documents first
// where their cases were left out.
const FRESH = "fresh";
const AFTER = "after long docs";
const CASES = [
  tableCase(FRESH),
  ...SIZES.map(paragraphCase),
  { name: "1 MB Markdown", when: "", file: "long-1mb.md", text: markdownOfAMegabyte(), places: [] },
  tableCase(AFTER),
];
const picked = process.env.BENCH_TYPING_CASES
  ? CASES.filter((c) => process.env.BENCH_TYPING_CASES.split(",").some((p) => c.name.startsWith(p)))
  : CASES;

// Opens a document through the editor route and waits until the window shows it drawn; false when it did not open.
async function openDocument(app, file) {
  await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
  try {
    await app.waitFor(`${SHOWN}\nreturn shown(arguments[0]);`, OPEN_LIMIT_MS, file);
    return true;
  } catch {
    return false;
  }
}
const leaveEditor = (app) =>
  app.execute(`history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate'));`);

const app = await startApp();
const rows = [];
let costs = null;
const opened = new Set();
try {
  await app.hook("editor");
  const ws = join(app.home, "Documents", "bench");
  mkdirSync(ws, { recursive: true });
  for (const c of picked) {
    if (c.when === AFTER) {
      for (const long of LONG) {
        if (opened.has(long.file)) continue;
        const file = join(ws, long.file);
        writeFileSync(file, long.text());
        if (!(await openDocument(app, file))) console.log(`${long.name}: not open after ${OPEN_LIMIT_MS} ms`);
        opened.add(long.file);
        await leaveEditor(app);
        await sleep(1000);
      }
    }
    const file = join(ws, c.file);
    writeFileSync(file, c.text);
    const open = await openDocument(app, file);
    opened.add(c.file);
    if (!open) {
      console.log(`${c.name}: not open after ${OPEN_LIMIT_MS} ms, skipped`);
      await leaveEditor(app);
      continue;
    }
    if (c.places.length === 0) {
      await leaveEditor(app);
      await sleep(1000);
      continue;
    }
    const editor = {};
    for (const place of c.places) {
      await app.execute(
        `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
         h.ReactEditor.focus(e); h.Transforms.select(e, h.Editor.end(e, arguments[1]));`,
        file,
        place.path,
      );
      await sleep(500);
      editor[place.where] = { ...(await typeAndMeasure(app)), load: load() };
    }
    // The editable's own width and padding, for the plain element.
    const box = await app.execute(
      `const ed = document.querySelector('[data-testid="editable"]'); const s = getComputedStyle(ed);
       return { width: ed.getBoundingClientRect().width, padding: s.padding };`,
    );

    if (c.name === "10000 paragraphs") {
      costs = await app.execute(
        `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
         const { Editor, Transforms } = h;
         Transforms.select(e, Editor.start(e, []));
         let t = performance.now();
         Transforms.select(e, { anchor: Editor.start(e, []), focus: Editor.end(e, []) });
         const select = performance.now() - t;
         Transforms.select(e, Editor.end(e, []));
         const blocks = JSON.parse(JSON.stringify(e.children.slice(0, 500)));
         t = performance.now();
         Transforms.insertNodes(e, blocks, { at: [e.children.length] });
         const paste = performance.now() - t;
         return { select, paste };`,
        file,
      );
    }
    // Leave the editor page before the plain element and the next document.
    await leaveEditor(app);
    await sleep(500);

    // The plain element: the same text at the editable's width, the interface hidden while it is typed in.
    await app.execute(
      `document.getElementById('root').style.display = 'none';
       const plain = document.createElement('div');
       plain.id = 'bench-plain';
       plain.contentEditable = 'true';
       plain.style.boxSizing = 'border-box';
       plain.style.width = arguments[1] + 'px';
       plain.style.padding = arguments[2];
       plain.innerHTML = arguments[0];
       document.body.appendChild(plain);`,
      c.html,
      box.width,
      box.padding,
    );
    for (const place of c.places) {
      await app.execute(
        `const plain = document.getElementById('bench-plain');
         plain.focus();
         const range = document.createRange();
         range.selectNodeContents(plain.querySelector(arguments[0]));
         range.collapse(false);
         const sel = getSelection();
         sel.removeAllRanges();
         sel.addRange(range);`,
        place.plain,
      );
      const plain = await typeAndMeasure(app);
      rows.push({ name: c.name, when: c.when, where: place.where, plain, editor: editor[place.where] });
    }
    await app.execute(
      `document.getElementById('bench-plain').remove(); document.getElementById('root').style.display = '';`,
    );
  }
} finally {
  await app.close();
}

const f = (v) => v.toFixed(1).padStart(10);
console.log(
  `key-to-next-frame latency, ms (${KEYS} keys typed at each place; the plain element at the editable's width)`,
);
console.log(
  "document          program          place              editor p50 editor p95  plain p50  plain p95  ratio p50  ratio p95  script p50 editor/plain  load",
);
for (const { name, when, where, plain, editor } of rows) {
  console.log(
    `${name.padEnd(17)} ${(when || "-").padEnd(16)} ${where.padEnd(17)} ${f(editor.p50)} ${f(editor.p95)} ${f(plain.p50)} ${f(plain.p95)} ${(
      editor.p50 / plain.p50
    )
      .toFixed(2)
      .padStart(10)} ${(editor.p95 / plain.p95).toFixed(2).padStart(10)} ${editor.script50
      .toFixed(1)
      .padStart(11)}/${plain.script50.toFixed(1).padEnd(12)} ${editor.load}`,
  );
}
const tables = rows.filter((r) => r.name.endsWith("table"));
if (tables.length > 0) {
  const worst = (key) => Math.max(...tables.map((r) => r.editor[key] / r.plain[key]));
  console.log(`table, worst ratio over every place: p50 ${worst("p50").toFixed(2)}, p95 ${worst("p95").toFixed(2)}`);
}
if (costs) {
  console.log("engine costs at 10,000 paragraphs, ms");
  console.log(`whole-document selection ${costs.select.toFixed(1)}`);
  console.log(`paste of 500 blocks      ${costs.paste.toFixed(1)}`);
}
console.log(`load average at end: ${load()}`);
