// The file tree at 1, 100, 600 and 2,000 documents in one folder: time from the
// workspace being set to its first screen of rows and to all its rows painted,
// and from a rename (and a new file) to its row painted, against a plain list
// of as many items built and changed in the same web view. Medians over
// rounds. Prints figures; asserts nothing.
// Run through bench/run-tree-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startApp, listening, sleep } from "../tests/e2e/harness.mjs";
import { startServices, BACKEND_PORT } from "../tests/e2e/frame-helpers.mjs";

const SIZES = (process.env.BENCH_SIZES || "1,100,600,2000").split(",").map(Number);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
// Rows of 32 px in the sidebar of a 1,024 px high screen: the first screen.
const SCREEN_ROWS = 28;
const name = (i) => `document-${String(i).padStart(5, "0")}.json`;

// In the page: runs `start`, then waits, frame by frame, until `done` holds,
// and answers the time to the end of that frame (a task posted from the
// frame's animation callback runs after its style, layout and paint). Both
// are function texts, spliced into the script (the page allows no eval).
const measureScript = (start, done) => `
  const finish = arguments[arguments.length - 1];
  const check = ${done};
  const t0 = performance.now();
  Promise.resolve((${start})()).catch((e) => finish({ error: String(e) }));
  const limit = t0 + 60000;
  const frame = () => {
    if (check()) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => finish({ ms: performance.now() - t0 });
      channel.port2.postMessage(0);
    } else if (performance.now() > limit) finish({ error: 'timed out' });
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

// The same with two conditions: the ends of the frames in which each first held.
const measureTwoScript = (start, first, done) => `
  const finish = arguments[arguments.length - 1];
  const [checkFirst, check] = [${first}, ${done}];
  const t0 = performance.now();
  let firstMs = null;
  Promise.resolve((${start})()).catch((e) => finish({ error: String(e) }));
  const limit = t0 + 60000;
  const frameEnd = (then) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => then(performance.now() - t0);
    channel.port2.postMessage(0);
  };
  const frame = () => {
    if (firstMs === null && checkFirst()) frameEnd((ms) => (firstMs = ms));
    if (check()) frameEnd((ms) => finish({ first: firstMs ?? ms, ms }));
    else if (performance.now() > limit) finish({ error: 'timed out' });
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

async function measureTwo(app, start, first, done) {
  const r = await app.executeAsync(measureTwoScript(start, first, done));
  if (r.error) throw new Error(r.error);
  return [r.first, r.ms];
}

async function measure(app, start, done) {
  const r = await app.executeAsync(measureScript(start, done));
  if (r.error) throw new Error(r.error);
  return r.ms;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const settle = (app) =>
  app.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 50));`);

console.log(
  `load average at start: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
// The frame's session check needs the auth stand-in; another run may hold its port.
const services = (await listening(Number(BACKEND_PORT))) ? null : await startServices();
const app = await startApp();
const rows = [];
try {
  await app.hook("workspace");
  await app.waitFor(`return !!document.querySelector('[data-testid="sidebar-container"]');`, 30000);
  const docs = join(app.home, "Documents");
  for (const size of SIZES) {
    const ws = join(docs, `tree-${size}`);
    mkdirSync(ws, { recursive: true });
    for (let i = 0; i < size; i++) writeFileSync(join(ws, name(i)), "[]");
    const row = {
      size,
      plain: { paint: [], rename: [] },
      tree: { first: [], paint: [], rename: [], create: [] },
    };

    for (let round = 0; round < ROUNDS; round++) {
      // The plain list: as many items, the interface hidden meanwhile.
      await app.execute(`document.getElementById('root').style.display = 'none';`);
      await settle(app);
      row.plain.paint.push(
        await measure(
          app,
          `() => {
             const list = document.createElement('ul');
             list.id = 'bench-plain';
             for (let i = 0; i < ${size}; i++) {
               const item = document.createElement('li');
               item.textContent = 'document-' + String(i).padStart(5, '0');
               list.appendChild(item);
             }
             document.body.appendChild(list);
           }`,
          `() => !!document.getElementById('bench-plain')`,
        ),
      );
      await settle(app);
      row.plain.rename.push(
        await measure(
          app,
          `() => { document.getElementById('bench-plain').children[${Math.floor(size / 2)}].textContent = 'renamed-' + ${round}; }`,
          `() => document.getElementById('bench-plain').children[${Math.floor(size / 2)}].textContent === 'renamed-' + ${round}`,
        ),
      );
      await app.execute(
        `document.getElementById('bench-plain').remove(); document.getElementById('root').style.display = '';`,
      );

      // The tree: the workspace set, then its first screen of rows painted
      // (as many as the sidebar shows), and every row in the page and painted.
      await app.execute(`window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath('');`);
      await settle(app);
      const [first, all] = await measureTwo(
        app,
        `() => window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(${JSON.stringify(ws)})`,
        `() => document.querySelectorAll('[data-testid="file-tree-file"]').length >= ${Math.min(size, SCREEN_ROWS)}`,
        `() => document.querySelectorAll('[data-testid="file-tree-file"]').length === ${size}`,
      );
      row.tree.first.push(first);
      row.tree.paint.push(all);
      await settle(app);

      // A rename in the middle of the folder, and back.
      const from = join(ws, name(Math.floor(size / 2)));
      const to = join(ws, `renamed-${round}.json`);
      row.tree.rename.push(
        await measure(
          app,
          `() => window.__ZORVI_TEST__.workspace.files.renamePath(${JSON.stringify(from)}, ${JSON.stringify(to)})`,
          `() => !!document.querySelector('[data-testid="file-tree-file"][data-path=${JSON.stringify(to)}]')`,
        ),
      );
      await settle(app);
      const back = await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__ZORVI_TEST__.workspace.files.renamePath(arguments[0], arguments[1]).then(() => done(true), (e) => done(String(e)));`,
        to,
        from,
      );
      if (back !== true) throw new Error(back);

      // A new document in the folder.
      const made = join(ws, `untitled.json`);
      row.tree.create.push(
        await measure(
          app,
          `() => window.__ZORVI_TEST__.workspace.files.createUntitledDocument()`,
          `() => !!document.querySelector('[data-testid="file-tree-file"][data-path=${JSON.stringify(made)}]')`,
        ),
      );
      await settle(app);
      const gone = await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__ZORVI_TEST__.workspace.files.deletePath(arguments[0]).then(() => done(true), (e) => done(String(e)));`,
        made,
      );
      if (gone !== true) throw new Error(gone);
      await sleep(100);
    }
    rows.push(row);
  }
} finally {
  await app.close();
  await services?.stop();
}

console.log(
  `file tree, ms (median of ${ROUNDS} rounds; the anchor is a plain list of as many items in the same web view)`,
);
console.log(
  "    files  plain paint   first rows  ratio     all rows  ratio  plain rename  tree rename  ratio  tree new file  ratio",
);
const cell = (x, w) => x.toFixed(1).padStart(w);
for (const { size, plain, tree } of rows) {
  const [pp, tf, tp, pr, tr, tc] = [plain.paint, tree.first, tree.paint, plain.rename, tree.rename, tree.create].map(
    median,
  );
  console.log(
    `${String(size).padStart(9)} ${cell(pp, 12)} ${cell(tf, 12)} ${cell(tf / pp, 6)} ${cell(tp, 12)} ${cell(tp / pp, 6)} ` +
      `${cell(pr, 13)} ${cell(tr, 12)} ${cell(tr / pr, 6)} ${cell(tc, 14)} ${cell(tc / pr, 6)}`,
  );
}
console.log(
  `first rows: the first ${SCREEN_ROWS} rows (a screenful) painted; all rows: every row in the page and painted`,
);
console.log(
  `load average at end: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
