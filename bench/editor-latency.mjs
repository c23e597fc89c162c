// Key-to-next-frame latency while typing in a long document, in the editor
// page and, side by side in the same web view, in a plain contenteditable
// element holding the same text: at the end and in the middle of 1,000 and
// 10,000 paragraphs, and in a cell in the middle of a 200-row table. Also
// times two engine costs at 10,000 paragraphs: a whole-document selection and
// a paste of 500 blocks. Prints figures; asserts nothing.
// Run through bench/run-editor-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { sleep, startApp } from "../tests/e2e/harness.mjs";

const SIZES = [1000, 10000];
const TABLE_ROWS = 200;
const OPEN_LIMIT_MS = Number(process.env.BENCH_OPEN_LIMIT_S || 300) * 1000;
const CELLS = 3;
const KEYS = Number(process.env.BENCH_KEYS || 80);
const WARMUP = 8;
const sentence = (i) => `Paragraph ${i}: the quick brown fox jumps over the lazy dog, and writes on.`;

// In the page: from each key-down to the end of the frame that follows it
// (a task posted from that frame's animation callback runs after its
// style, layout and paint).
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
        channel.port1.onmessage = () => window.__latencies.push(performance.now() - t0);
        channel.port2.postMessage(0);
      });
    };
    document.addEventListener('keydown', window.__probe, true);
  }`;

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

async function typeAndMeasure(app) {
  await app.execute(INSTALL_PROBE);
  for (let i = 0; i < KEYS + WARMUP; i++) await app.keys([String.fromCharCode(97 + (i % 26))]);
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

// The documents: paragraphs, or one table of TABLE_ROWS rows between two paragraphs.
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
const middleRow = Math.floor(TABLE_ROWS / 2);

// The cases: a document, and for each place typed at, the editor's path of the
// leaf whose end takes the caret and the plain element's selector of the same text.
const CASES = [
  ...SIZES.map((size) => ({
    name: `${size} paragraphs`,
    doc: paragraphs(size),
    html: paragraphs(size)
      .map((n) => `<p>${n.children[0].text}</p>`)
      .join(""),
    places: [
      { where: "end", path: [size - 1, 0], plain: `p:nth-child(${size})` },
      {
        where: "middle",
        path: [size / 2, 0],
        plain: `p:nth-child(${size / 2 + 1})`,
      },
    ],
  })),
  {
    name: `${TABLE_ROWS}-row table`,
    doc: tableDoc(),
    html:
      "<p>Before the table.</p><table><tbody>" +
      Array.from(
        { length: TABLE_ROWS },
        (_, r) => "<tr>" + Array.from({ length: CELLS }, (_, c) => `<td>${cellText(r, c)}</td>`).join("") + "</tr>",
      ).join("") +
      "</tbody></table><p>After the table.</p>",
    places: [
      {
        where: "middle cell",
        path: [1, middleRow, 1, 0],
        plain: `tr:nth-child(${middleRow + 1}) > td:nth-child(2)`,
      },
    ],
  },
];

// BENCH_TYPING_CASES picks documents by the start of their names ("1000,table").
const picked = process.env.BENCH_TYPING_CASES
  ? CASES.filter((c) => process.env.BENCH_TYPING_CASES.split(",").some((p) => c.name.startsWith(p)))
  : CASES;

const app = await startApp();
const rows = [];
let costs = null;
try {
  await app.hook("editor");
  const ws = join(app.home, "Documents", "bench");
  mkdirSync(ws, { recursive: true });
  for (const c of picked) {
    // The plain element: the same text, the interface hidden while it is typed in.
    await app.execute(
      `document.getElementById('root').style.display = 'none';
       const plain = document.createElement('div');
       plain.id = 'bench-plain';
       plain.contentEditable = 'true';
       plain.style.padding = '2rem';
       plain.innerHTML = arguments[0];
       document.body.appendChild(plain);`,
      c.html,
    );
    const plain = {};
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
      plain[place.where] = await typeAndMeasure(app);
    }
    await app.execute(
      `document.getElementById('bench-plain').remove(); document.getElementById('root').style.display = '';`,
    );

    const file = join(ws, `doc-${c.name.replace(/\W+/g, "-")}.json`);
    writeFileSync(file, JSON.stringify(c.doc));
    await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
    try {
      await app.waitFor(
        `const e = window.__ZORVI_TEST__.editor.editorOf(arguments[0]);
         const ed = document.querySelector('[data-testid="editable"]');
         if (!e || !ed || e.children.length === 0) return false;
         // Open: the document's first and last blocks are in the editable (a long document is drawn near the window).
         const has = (node) => !!ed.querySelector('[data-uuid="' + node.uuid + '"]');
         return has(e.children[0]) && has(e.children[e.children.length - 1]);`,
        OPEN_LIMIT_MS,
        file,
      );
    } catch {
      console.log(`${c.name}: not open after ${OPEN_LIMIT_MS} ms, skipped`);
      await app.execute(`history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate'));`);
      continue;
    }
    for (const place of c.places) {
      await app.execute(
        `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
         h.ReactEditor.focus(e); h.Transforms.select(e, h.Editor.end(e, arguments[1]));`,
        file,
        place.path,
      );
      await sleep(500);
      const editor = await typeAndMeasure(app);
      rows.push({
        name: c.name,
        where: place.where,
        plain: plain[place.where],
        editor,
        load: load(),
      });
    }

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
    // Leave the editor page before the next document.
    await app.execute(`history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate'));`);
  }
} finally {
  await app.close();
}

const f = (v) => v.toFixed(1).padStart(10);
console.log(`key-to-next-frame latency, ms (${KEYS} keys typed at each place)`);
console.log(
  "document          place         editor p50 editor p95  plain p50  plain p95  ratio p50  ratio p95  script p50 editor/plain  load",
);
for (const { name, where, plain, editor, load: l } of rows) {
  console.log(
    `${name.padEnd(17)} ${where.padEnd(12)} ${f(editor.p50)} ${f(editor.p95)} ${f(plain.p50)} ${f(plain.p95)} ${(
      editor.p50 / plain.p50
    )
      .toFixed(2)
      .padStart(10)} ${(editor.p95 / plain.p95).toFixed(2).padStart(10)} ${editor.script50
      .toFixed(1)
      .padStart(11)}/${plain.script50.toFixed(1).padEnd(12)} ${l}`,
  );
}
if (costs) {
  console.log("engine costs at 10,000 paragraphs, ms");
  console.log(`whole-document selection ${costs.select.toFixed(1)}`);
  console.log(`paste of 500 blocks      ${costs.paste.toFixed(1)}`);
}
