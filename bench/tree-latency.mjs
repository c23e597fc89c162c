// The file tree at 1, 100, 600 and 2,000 documents in one folder: time from the
// workspace being set to its first screen of rows painted, from a move of the
// sidebar's view to the folder's end to its last row painted (the tree draws a
// long folder as far as its view reaches), and from a rename of a row in view
// in the middle of the folder (and a new file) to its row painted, against a
// plain list of as many items built, moved and changed in the same web view.
// With every row drawn, a rename is also made as a writer makes it: the row's
// menu, its rename item, the name typed, and Enter, timed from the Enter key to
// the frame that paints the renamed row in its place. Medians over rounds, and
// min/median/max of the end, rename and new-file figures.
// Prints figures; asserts nothing.
// Run through bench/run-tree-latency.sh (needs the test build and a display).
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startApp, listening } from "../tests/e2e/harness.mjs";
import { ENTER, rightClick, rowCentre } from "../tests/e2e/ui-helpers.mjs";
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

async function measure(app, start, done) {
  const r = await app.executeAsync(measureScript(start, done));
  if (r.error) throw new Error(r.error);
  return r.ms;
}
// Runs the files service's `call` with `args` in the page to its end; throws what it failed with.
async function filesCall(app, call, ...args) {
  const result = await app.executeAsync(
    `const [call, ...rest] = arguments; const done = rest.pop();
     window.__ZORVI_TEST__.workspace.files[call](...rest).then(() => done(true), (e) => done(String(e)));`,
    call,
    ...args,
  );
  if (result !== true) throw new Error(result);
}

const rowThere = (path) =>
  `() => !!document.querySelector('[data-testid="file-tree-file"][data-path=${JSON.stringify(path)}]')`;

// A rename timed from the call to its new row in the tree, then undone; the
// undo has reached the tree before the next step is timed.
async function timedRename(app, from, to) {
  const ms = await measure(
    app,
    `() => window.__ZORVI_TEST__.workspace.files.renamePath(${JSON.stringify(from)}, ${JSON.stringify(to)})`,
    rowThere(to),
  );
  await settle(app);
  await filesCall(app, "renamePath", to, from);
  await app.waitFor(`return (${rowThere(from)})();`, 10000);
  await settle(app);
  return ms;
}

// A rename through the row's menu and Enter, timed from the Enter key's press to
// the end of the frame that paints the renamed row (the old one gone), then undone.
async function menuRename(app, from, to, typed) {
  await rightClick(app, await rowCentre(app, from));
  await app.click('[data-testid="file-tree-file-rename"]');
  // The field takes the focus with its whole text selected, so that typing replaces it.
  await app.waitFor(
    `const a = document.activeElement; return !!a && a.dataset.testid === "file-tree-name-input" && a.selectionStart === 0 && a.selectionEnd === a.value.length;`,
    10000,
  );
  await app.keys([typed]);
  await app.execute(
    `const [from, to] = arguments;
     const there = (path) => !!document.querySelector('[data-testid="file-tree-file"][data-path=' + JSON.stringify(path) + ']');
     const w = (window.__menuRename = { ms: null });
     const onKey = (event) => {
       if (event.key !== "Enter") return;
       document.removeEventListener("keydown", onKey, true);
       const t0 = performance.now();
       const frame = () => {
         if (there(to) && !there(from)) {
           const channel = new MessageChannel();
           channel.port1.onmessage = () => (w.ms = performance.now() - t0);
           channel.port2.postMessage(0);
         } else if (performance.now() - t0 > 60000) w.ms = -1;
         else requestAnimationFrame(frame);
       };
       requestAnimationFrame(frame);
     };
     document.addEventListener("keydown", onKey, true);`,
    from,
    to,
  );
  await app.keys([ENTER]);
  const ms = await app.waitFor(`return window.__menuRename.ms;`, 60000);
  if (ms < 0) throw new Error("the renamed row was not painted");
  await settle(app);
  await filesCall(app, "renamePath", to, from);
  await app.waitFor(`return (${rowThere(from)})();`, 10000);
  await settle(app);
  return ms;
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
      plain: { paint: [], end: [], rename: [] },
      tree: { first: [], near: [], end: [], rename: [], menu: [], create: [] },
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
      row.plain.end.push(
        await measure(
          app,
          `() => { document.scrollingElement.scrollTop = 1e9; }`,
          `() => { const last = document.getElementById('bench-plain').lastElementChild.getBoundingClientRect(); return last.bottom <= innerHeight; }`,
        ),
      );
      await app.execute(`document.scrollingElement.scrollTop = 0;`);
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
      // (as many as the sidebar shows).
      await app.execute(`window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath('');`);
      await settle(app);
      row.tree.first.push(
        await measure(
          app,
          `() => window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(${JSON.stringify(ws)})`,
          `() => document.querySelectorAll('[data-testid="file-tree-file"]').length >= ${Math.min(size, SCREEN_ROWS)}`,
        ),
      );
      await settle(app);

      // A rename of a row in view to a name beside its own (the rows far below are not drawn yet), and back.
      const first = join(ws, name(Math.min(3, size - 1)));
      const beside = first.replace(/\.json$/, "b.json");
      row.tree.near.push(await timedRename(app, first, beside));
      await settle(app);

      // The sidebar's view moved to the folder's end: its last row in view and painted.
      const last = JSON.stringify(join(ws, name(size - 1)));
      row.tree.end.push(
        await measure(
          app,
          `() => { document.querySelector('[data-sidebar="content"]').scrollTop = 1e9; }`,
          `() => { const view = document.querySelector('[data-sidebar="content"]'); view.scrollTop = 1e9;
                   const row = document.querySelector('[data-testid="file-tree-file"][data-path=' + ${JSON.stringify(last)} + ']');
                   if (!row) return false; const box = row.getBoundingClientRect(), frame = view.getBoundingClientRect();
                   return box.bottom <= frame.bottom + 1 && box.top >= frame.top; }`,
        ),
      );
      await settle(app);

      // With every row drawn: a rename of a row in the middle of the folder, brought into view first (its new
      // name goes to the folder's end), and back.
      const from = join(ws, name(Math.floor(size / 2)));
      await app.waitFor(
        `const view = document.querySelector('[data-sidebar="content"]');
         const row = document.querySelector('[data-testid="file-tree-file"][data-path=' + JSON.stringify(arguments[0]) + ']');
         if (row) { row.scrollIntoView({ block: 'center' }); return true; }
         view.scrollTop = ${Math.floor(size / 2) * 36 - 200};
         return false;`,
        10000,
        from,
      );
      await settle(app);
      const to = join(ws, `renamed-${round}.json`);
      row.tree.rename.push(await timedRename(app, from, to));
      // The same through the row's menu and Enter (the row brought into view again).
      await app.execute(
        `document.querySelector('[data-testid="file-tree-file"][data-path=' + JSON.stringify(arguments[0]) + ']').scrollIntoView({ block: 'center' });`,
        from,
      );
      await settle(app);
      row.tree.menu.push(await menuRename(app, from, join(ws, `menu-${round}.json`), `menu-${round}`));

      // A new document in the folder.
      const made = join(ws, `untitled.json`);
      row.tree.create.push(
        await measure(app, `() => window.__ZORVI_TEST__.workspace.files.createUntitledDocument()`, rowThere(made)),
      );
      await settle(app);
      await filesCall(app, "deletePath", made);
      await app.waitFor(`return !(${rowThere(made)})();`, 10000);
      await settle(app);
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
  "    files  plain paint   first rows  ratio  rename in view  plain to end  tree to end  ratio  plain rename  tree rename  ratio  menu+Enter  ratio  tree new file  ratio",
);
const cell = (x, w) => x.toFixed(1).padStart(w);
for (const { size, plain, tree } of rows) {
  const [pp, tf, tn, pe, te, pr, tr, tm, tc] = [
    plain.paint,
    tree.first,
    tree.near,
    plain.end,
    tree.end,
    plain.rename,
    tree.rename,
    tree.menu,
    tree.create,
  ].map(median);
  console.log(
    `${String(size).padStart(9)} ${cell(pp, 12)} ${cell(tf, 12)} ${cell(tf / pp, 6)} ${cell(tn, 15)} ${cell(pe, 13)} ${cell(te, 12)} ` +
      `${cell(te / pe, 6)} ${cell(pr, 13)} ${cell(tr, 12)} ${cell(tr / pr, 6)} ${cell(tm, 11)} ${cell(tm / pr, 6)} ${cell(tc, 14)} ${cell(tc / pr, 6)}`,
  );
}
// The same figures' spread over the rounds, min/median/max.
const spread = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `${s[0].toFixed(0)}/${median(s).toFixed(0)}/${s[s.length - 1].toFixed(0)}`;
};
console.log(`min/median/max of ${ROUNDS} rounds, ms`);
console.log(
  "    files     plain rename      plain to end       tree to end       tree rename        menu+Enter     tree new file",
);
for (const { size, plain, tree } of rows) {
  const cells = [plain.rename, plain.end, tree.end, tree.rename, tree.menu, tree.create].map((xs) =>
    spread(xs).padStart(17),
  );
  console.log(`${String(size).padStart(9)} ${cells.join(" ")}`);
}
console.log(
  `first rows: the first ${SCREEN_ROWS} rows (a screenful) painted; rename in view: a row near the top renamed beside itself,\n` +
    `rows below the view not drawn; to end: the view moved to the folder's end → its last row painted; rename and new file\n` +
    `then, with every row drawn (the renamed row and the new file go to the folder's end); menu+Enter: the same rename\n` +
    `through the row's menu, the name typed, from the Enter key to the renamed row painted`,
);
console.log(
  `load average at end: ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
