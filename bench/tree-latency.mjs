// The file tree at 1, 100, 600 and 2,000 documents in one folder: time from the
// workspace being set to the whole tree painted, and from a rename (and a new
// file) to its row painted, against a plain list of as many items built and
// changed in the same web view. Medians over rounds. Prints figures; asserts nothing.
// Run through bench/run-tree-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startApp, listening } from "../tests/e2e/harness.mjs";
import { startServices, BACKEND_PORT } from "../tests/e2e/frame-helpers.mjs";

const SIZES = (process.env.BENCH_SIZES || "1,100,600,2000")
  .split(",")
  .map(Number);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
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

async function measure(app, start, done) {
  const r = await app.executeAsync(measureScript(start, done));
  if (r.error) throw new Error(r.error);
  return r.ms;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const settle = (app) =>
  app.executeAsync(
    `const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 50));`,
  );

console.log(
  `load average at start: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
// The frame's session check needs the auth stand-in; another run may hold its port.
const services = (await listening(Number(BACKEND_PORT)))
  ? null
  : await startServices();
const app = await startApp();
const rows = [];
try {
  await app.hook("workspace");
  await app.waitFor(
    `return !!document.querySelector('[data-testid="sidebar-container"]');`,
    30000,
  );
  const docs = join(app.home, "Documents");
  for (const size of SIZES) {
    const ws = join(docs, `tree-${size}`);
    mkdirSync(ws, { recursive: true });
    for (let i = 0; i < size; i++) writeFileSync(join(ws, name(i)), "[]");
    const row = {
      size,
      plain: { paint: [], rename: [] },
      tree: { paint: [], rename: [], create: [] },
    };

    for (let round = 0; round < ROUNDS; round++) {
      // The plain list: as many items, the interface hidden meanwhile.
      await app.execute(
        `document.getElementById('root').style.display = 'none';`,
      );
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

      // The tree: the workspace set, then every row painted.
      await app.execute(
        `window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath('');`,
      );
      await settle(app);
      row.tree.paint.push(
        await measure(
          app,
          `() => window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(${JSON.stringify(ws)})`,
          `() => document.querySelectorAll('[data-testid="file-tree-file"]').length === ${size}`,
        ),
      );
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
      await pause(100);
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
  "    files   tree paint  plain paint  ratio   tree rename  plain rename   ratio   tree new file  ratio to plain rename",
);
for (const { size, plain, tree } of rows) {
  const [tp, pp, tr, pr, tc] = [
    tree.paint,
    plain.paint,
    tree.rename,
    plain.rename,
    tree.create,
  ].map(median);
  console.log(
    `${String(size).padStart(9)} ${tp.toFixed(1).padStart(12)} ${pp.toFixed(1).padStart(12)} ${(
      tp / pp
    )
      .toFixed(2)
      .padStart(
        6,
      )} ${tr.toFixed(1).padStart(13)} ${pr.toFixed(1).padStart(13)} ${(tr / pr).toFixed(1).padStart(7)} ${tc
      .toFixed(1)
      .padStart(15)} ${(tc / pr).toFixed(1).padStart(10)}`,
  );
}
console.log(
  `load average at end: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
