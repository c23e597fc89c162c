// Key-to-next-frame latency while typing at the end of a long document, in the
// editor page and, side by side in the same web view, in a plain
// contenteditable element holding the same paragraphs. Also times two engine
// costs at 10,000 paragraphs: a whole-document selection and a paste of 500
// blocks. Prints figures; asserts nothing.
// Run through bench/run-editor-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp } from '../tests/e2e/harness.mjs';

const SIZES = [1000, 10000];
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
  await new Promise((r) => setTimeout(r, 300));
  const all = await app.execute('return window.__latencies;');
  const sorted = all.slice(WARMUP).sort((a, b) => a - b);
  const scripts = (await app.execute('return window.__scripts;')).slice(WARMUP).sort((a, b) => a - b);
  return { n: sorted.length, p50: pct(sorted, 50), p95: pct(sorted, 95), script50: pct(scripts, 50) };
}

console.log(`load average at start: ${(await import('node:os')).loadavg().map((l) => l.toFixed(1)).join(' ')}`);
const app = await startApp();
const rows = [];
try {
  await app.hook('editor');
  const ws = join(app.home, 'Documents', 'bench');
  mkdirSync(ws, { recursive: true });
  for (const size of SIZES) {
    // The plain element: the same text, the interface hidden while it is typed in.
    await app.execute(
      `const [size, text] = arguments;
       document.getElementById('root').style.display = 'none';
       const plain = document.createElement('div');
       plain.id = 'bench-plain';
       plain.contentEditable = 'true';
       plain.style.padding = '2rem';
       for (let i = 0; i < size; i++) {
         const p = document.createElement('p');
         p.textContent = text.replace('{i}', i);
         plain.appendChild(p);
       }
       document.body.appendChild(plain);
       plain.focus();
       const range = document.createRange();
       range.selectNodeContents(plain.lastChild);
       range.collapse(false);
       const sel = getSelection();
       sel.removeAllRanges();
       sel.addRange(range);`,
      size,
      sentence('{i}'),
    );
    const plain = await typeAndMeasure(app);
    await app.execute(`document.getElementById('bench-plain').remove(); document.getElementById('root').style.display = '';`);

    const file = join(ws, `doc-${size}.json`);
    writeFileSync(
      file,
      JSON.stringify(Array.from({ length: size }, (_, i) => ({ type: 'p', children: [{ text: sentence(i) }] }))),
    );
    await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
    await app.waitFor(
      `return !!window.__ZORVI_TEST__.editor.editorOf(arguments[0]) &&
              document.querySelectorAll('[data-testid="editable"] p').length >= Math.min(arguments[1], 100);`,
      120000,
      file,
      size,
    );
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.ReactEditor.focus(e); h.Transforms.select(e, h.Editor.end(e, []));`,
      file,
    );
    await new Promise((r) => setTimeout(r, 500));
    const editor = await typeAndMeasure(app);
    rows.push({ size, plain, editor });

    if (size === 10000) {
      const costs = await app.execute(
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
      rows.costs = costs;
    }
    // Leave the editor page before the next size.
    await app.execute(`history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate'));`);
  }
} finally {
  await app.close();
}

console.log(`key-to-next-frame latency, ms (${KEYS} keys typed at the end of the document)`);
console.log('paragraphs   editor p50   editor p95    plain p50    plain p95   ratio p50   ratio p95   script p50 editor/plain');
for (const { size, plain, editor } of rows) {
  console.log(
    `${String(size).padStart(10)} ${editor.p50.toFixed(1).padStart(12)} ${editor.p95.toFixed(1).padStart(12)} ${plain.p50
      .toFixed(1)
      .padStart(12)} ${plain.p95.toFixed(1).padStart(12)} ${(editor.p50 / plain.p50).toFixed(2).padStart(11)} ${(
      editor.p95 / plain.p95
    )
      .toFixed(2)
      .padStart(11)} ${editor.script50.toFixed(1).padStart(12)}/${plain.script50.toFixed(1)}`,
  );
}
if (rows.costs) {
  console.log('engine costs at 10,000 paragraphs, ms');
  console.log(`whole-document selection ${rows.costs.select.toFixed(1)}`);
  console.log(`paste of 500 blocks      ${rows.costs.paste.toFixed(1)}`);
}
