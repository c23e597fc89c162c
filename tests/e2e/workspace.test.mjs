// The workspace in the real program: the files service through the program's
// own file-system plug-ins on real files, and the sidebar's tree driven with a
// real pointer (create, rename, drag into a folder, delete), the files on disk
// checked after every step.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  mkdirSync,
  mkdtempSync,
  writeFileSync,
  readFileSync,
  existsSync,
  symlinkSync,
  rmSync,
  statSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, makeHome, listening, sleep } from "./harness.mjs";
import { SHOWS_DOCUMENT, clickEndOf, p, texts, waitForFile } from "./ui-helpers.mjs";
import { startServices, BACKEND_PORT } from "./frame-helpers.mjs";
import {
  centre as centreIn,
  clickAt,
  drag as dragIn,
  fileRow,
  rightClick as rightClickIn,
  rowCentre as rowCentreIn,
  scan,
  typeKeys as typeKeysIn,
  waitForDisk,
} from "./ui-helpers.mjs";

const outside = mkdtempSync(join(tmpdir(), "zorvi-e2e-ws-outside-"));
const chooserAnswer = join(outside, "chooser-answer");

let app;
let home;
let services; // the session check of the frame needs the auth stand-in
let docs; // $HOME/Documents: inside the program's fixed scope, so only the workspace rules hold paths in

/** Runs `expression` over `w` (the workspace hook: files, stores, i18n) in the page: {ok, value}. */
function page(expression, ...args) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const w = window.__ZORVI_TEST__.workspace;
     const f = w.files;
     Promise.resolve().then(() => (${expression})).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (e) => done({ ok: false, value: String(e && e.name ? e.name + ": " + e.message : e) }));`,
    ...args,
  );
}

async function useWorkspace(folder) {
  mkdirSync(folder, { recursive: true });
  const r = await page(`w.useWorkspaceStore.getState().setWorkspacePath(args[0])`, folder);
  assert.ok(r.ok, r.value);
}

before(async () => {
  const made = makeHome();
  home = made.home;
  docs = join(home, "Documents");
  mkdirSync(docs, { recursive: true });
  writeFileSync(chooserAnswer, "");
  // The stand-ins listen on fixed ports; when another run holds them, this
  // test goes on against whatever answers there (the session check ends
  // either way, and nothing here depends on its answer).
  if (await listening(Number(BACKEND_PORT))) console.log(`# port ${BACKEND_PORT} is taken: no stand-ins started here`);
  else services = await startServices();
  app = await startApp({ home: made, env: { ZORVI_TEST_CHOOSER_FILE: chooserAnswer } });
  await app.hook("workspace");
});

after(async () => {
  await app?.close();
  await services?.stop();
  rmSync(outside, { recursive: true, force: true });
});

test("names and the listing on real files", async () => {
  const ws = join(docs, "names");
  mkdirSync(join(ws, ".git"), { recursive: true });
  mkdirSync(join(ws, "B"));
  mkdirSync(join(ws, "empty"));
  for (const name of [
    "Notes.MD",
    "a.b.json",
    ".json",
    "notes.",
    "README",
    "A.JSON",
    "x.json.md",
    "image.png",
    ".notes.json",
  ]) {
    writeFileSync(join(ws, name), "[]");
  }
  writeFileSync(join(ws, "B", "inner.md"), "# inner");
  symlinkSync(join(ws, "missing.json"), join(ws, "dangling.json"));
  symlinkSync(join(ws, "loop.json"), join(ws, "loop.json"));
  writeFileSync(Buffer.concat([Buffer.from(ws + "/bad-"), Buffer.from([0xff]), Buffer.from(".json")]), "[]");
  await useWorkspace(ws);
  const r = await page(`f.listWorkspaceTree()`);
  assert.ok(r.ok, r.value);
  const flat = (entries) =>
    entries.map((e) => [e.name, e.name_without_extension ?? null, e.children ? flat(e.children) : null]);
  const listed = flat(r.value);
  // Folders first; hidden entries and other extensions left out; empty folders kept.
  assert.deepEqual(listed.slice(0, 2), [
    ["B", null, [["inner.md", "inner", null]]],
    ["empty", null, []],
  ]);
  const files = listed.slice(2).map(([name, stem]) => [name, stem]);
  for (const expected of [
    ["A.JSON", "A.JSON"],
    ["a.b.json", "a.b"],
    ["Notes.MD", "Notes.MD"],
    ["x.json.md", "x.json"],
    ["dangling.json", "dangling"],
    ["loop.json", "loop"],
  ]) {
    assert.ok(
      files.some((f) => f[0] === expected[0] && f[1] === expected[1]),
      `${expected[0]} in ${JSON.stringify(files)}`,
    );
  }
  for (const name of [".git", ".json", "notes.", "README", "image.png", ".notes.json"]) {
    assert.ok(!files.some((f) => f[0] === name) && !listed.some((e) => e[0] === name), `${name} listed`);
  }
  // The name that is not UTF-8 is listed or skipped, but the listing stands.
  assert.ok(files.length === 6 || files.length === 7, JSON.stringify(files));
  // A dangling link and a link loop fail their load; nothing is changed.
  for (const name of ["dangling.json", "loop.json"]) {
    const load = await page(`f.loadDocument(args[0])`, join(ws, name));
    assert.equal(load.ok, false, name);
  }
  assert.equal(existsSync(join(ws, "missing.json")), false);
});

test("paths that leave the workspace are refused; nothing is made or read outside", async () => {
  const ws = join(docs, "ws");
  const ws2 = join(docs, "ws2");
  const elsewhere = join(home, "elsewhere");
  mkdirSync(ws2, { recursive: true });
  mkdirSync(elsewhere, { recursive: true });
  writeFileSync(join(ws2, "a.json"), "[]");
  writeFileSync(join(elsewhere, "secret.json"), '[{"type":"p","children":[{"text":"secret"}]}]');
  await useWorkspace(ws);
  symlinkSync(elsewhere, join(ws, "link"));
  const before = { docs: scan(docs), elsewhere: scan(elsewhere), home: scan(home).length };
  for (const rel of ["../x", "a/../../x", "../ws2/a.json", "link/secret.json", "link"]) {
    const read = await page(`f.readRelativeFile(args[0])`, rel);
    assert.deepEqual(
      read,
      { ok: false, value: "OutsideWorkspaceError: services.files_service.errors.outside_workspace" },
      rel,
    );
    const made = await page(`f.createDocument(args[0], "untitled")`, rel);
    assert.deepEqual(
      made,
      { ok: false, value: "OutsideWorkspaceError: services.files_service.errors.outside_workspace" },
      rel,
    );
  }
  for (const [from, to] of [
    ["a.json", "../a.json"],
    ["a.json", "../ws2/b.json"],
    ["a.json", "link/a.json"],
  ]) {
    writeFileSync(join(ws, "a.json"), "A");
    const r = await page(`f.renamePath(args[0], args[1])`, join(ws, from), join(ws, to));
    assert.equal(r.ok, false, to);
    assert.match(r.value, /OutsideWorkspaceError/);
    rmSync(join(ws, "a.json"));
  }
  assert.deepEqual(scan(docs), before.docs);
  assert.deepEqual(scan(elsewhere), before.elsewhere);
  assert.equal(scan(home).length, before.home);
  // A path inside resolves and reads.
  writeFileSync(join(ws, "in.md"), "# in");
  assert.deepEqual(await page(`f.readRelativeFile("./sub/../in.md")`), { ok: true, value: "# in" });
  rmSync(join(ws, "link"));
  rmSync(join(ws, "in.md"));
});

test("rename and move through the real plug-in never replace", async () => {
  const ws = join(docs, "moves");
  await useWorkspace(ws);
  const cases = [
    { name: "file onto a file", files: { "a.json": "A", "b.json": "B" }, from: "a.json", to: "b.json", ok: false },
    { name: "folder onto an empty folder", files: { "d/x.json": "X" }, dirs: ["e"], from: "d", to: "e", ok: false },
    { name: "folder onto a full folder", files: { "d/x.json": "X", "e/y.json": "Y" }, from: "d", to: "e", ok: false },
    { name: "onto itself", files: { "a.json": "A" }, from: "a.json", to: "a.json", ok: true, after: { "a.json": "A" } },
    {
      name: "change of letter case",
      files: { "a.json": "A" },
      from: "a.json",
      to: "A.json",
      ok: true,
      after: { "A.json": "A" },
    },
    {
      name: "folder with contents",
      files: { "d/x.json": "X" },
      from: "d",
      to: "z",
      ok: true,
      after: { "z/x.json": "X" },
    },
  ];
  for (const c of cases) {
    rmSync(ws, { recursive: true, force: true });
    mkdirSync(ws);
    for (const [rel, text] of Object.entries(c.files)) {
      mkdirSync(join(ws, rel, ".."), { recursive: true });
      writeFileSync(join(ws, rel), text);
    }
    for (const d of c.dirs ?? []) mkdirSync(join(ws, d));
    const before = scan(ws);
    const r = await page(`f.renamePath(args[0], args[1])`, join(ws, c.from), join(ws, c.to));
    const contents = Object.fromEntries(
      scan(ws)
        .filter((p) => !p.endsWith("/"))
        .map((p) => [p, readFileSync(join(ws, p), "utf8")]),
    );
    if (c.ok) {
      assert.ok(r.ok, `${c.name}: ${r.value}`);
      assert.deepEqual(contents, c.after, c.name);
    } else {
      assert.deepEqual(r, { ok: false, value: "NameTakenError: services.files_service.errors.name_taken" }, c.name);
      assert.deepEqual(scan(ws), before, c.name);
      assert.deepEqual(contents, c.files, c.name);
    }
  }
});

test("creations, loads and saves on real files", async () => {
  const ws = join(docs, "docs");
  await useWorkspace(ws);
  const five = await page(`Promise.all([1, 2, 3, 4, 5].map(() => f.createUntitledDocument()))`);
  assert.ok(five.ok, five.value);
  assert.equal(new Set(five.value).size, 5);
  assert.deepEqual(scan(ws), [
    "untitled.json",
    "untitled_1.json",
    "untitled_2.json",
    "untitled_3.json",
    "untitled_4.json",
  ]);
  for (const p of five.value) assert.equal(readFileSync(p, "utf8"), '[{"type":"p","children":[{"text":""}]}]');

  const empty = [{ type: "p", children: [{ text: "" }] }];
  const loads = [
    ["", true],
    [" \n\t", true],
    ["[]", true],
    ["{}", true],
    ["null", true],
    ["0", true],
    ['{"a":1}', false],
    ['"x"', false],
    ["[{", false],
  ];
  for (const [text, ok] of loads) {
    writeFileSync(join(ws, "load.json"), text);
    const r = await page(`f.loadDocument(args[0])`, join(ws, "load.json"));
    assert.equal(r.ok, ok, JSON.stringify(text));
    if (ok) assert.deepEqual(r.value, empty, JSON.stringify(text));
    assert.equal(readFileSync(join(ws, "load.json"), "utf8"), text, "the file was changed");
  }
  const bomAndBad = Buffer.concat([
    Buffer.from([0xef, 0xbb, 0xbf]),
    Buffer.from('[{"type":"p","children":[{"text":"a'),
    Buffer.from([0xc3]),
    Buffer.from('"}]}]'),
  ]);
  writeFileSync(join(ws, "bytes.json"), bomAndBad);
  // Not UTF-8: not opened (a save would destroy the byte), the file untouched.
  const refused = await page(`f.loadDocument(args[0])`, join(ws, "bytes.json"));
  assert.deepEqual(refused, {
    ok: false,
    value: "InvalidDocumentError: services.files_service.errors.invalid_document.not_utf8",
  });
  assert.ok(readFileSync(join(ws, "bytes.json")).equals(bomAndBad));
  const bomAndGood = Buffer.concat([
    Buffer.from([0xef, 0xbb, 0xbf]),
    Buffer.from('[{"type":"p","children":[{"text":"a\u00e9"}]}]'),
  ]);
  writeFileSync(join(ws, "bytes.json"), bomAndGood);
  const decoded = await page(`f.loadDocument(args[0])`, join(ws, "bytes.json"));
  assert.deepEqual(decoded, { ok: true, value: [{ type: "p", children: [{ text: "a\u00e9" }] }] });

  const nodes = [{ type: "h1", children: [{ text: "Title" }] }];
  for (const [name, expected] of [
    ["s.json", '[{"type":"h1","children":[{"text":"Title"}]}]'],
    ["s.MD", "# Title\n\n"],
    ["s.Markdown", "# Title\n\n"],
    ["s.txt", '[{"type":"h1","children":[{"text":"Title"}]}]'],
  ]) {
    const r = await page(`f.saveDocument(args[0], args[1])`, join(ws, name), nodes);
    assert.ok(r.ok, r.value);
    assert.equal(readFileSync(join(ws, name), "utf8"), expected, name);
  }
});

test("open, edited documents follow a move and are never written again after a delete", async () => {
  const ws = join(docs, "open");
  const empty = '[{"type":"p","children":[{"text":""}]}]';
  mkdirSync(join(ws, "d"), { recursive: true });
  writeFileSync(join(ws, "d", "a.json"), empty);
  writeFileSync(join(ws, "b.json"), empty);
  writeFileSync(join(ws, "x.json"), empty);
  await useWorkspace(ws);
  // Each edit leaves its save pending (it runs 1 s after the last change).
  const edit = `(async () => {
     const e = await w.getOrCreateEditor(args[0]);
     w.Transforms.insertText(e, "typed", { at: { path: [0, 0], offset: 0 } });
     await new Promise((r) => setTimeout(r, 50));
     return e.file_path;
   })()`;
  assert.deepEqual(await page(edit, join(ws, "d", "a.json")), { ok: true, value: join(ws, "d", "a.json") });
  assert.ok((await page(`f.deletePath(args[0])`, join(ws, "d"))).ok);
  assert.deepEqual(await page(edit, join(ws, "x.json")), { ok: true, value: join(ws, "x.json") });
  assert.ok((await page(`f.deletePath(args[0])`, join(ws, "x.json"))).ok);
  assert.deepEqual(await page(edit, join(ws, "b.json")), { ok: true, value: join(ws, "b.json") });
  assert.ok((await page(`f.renamePath(args[0], args[1])`, join(ws, "b.json"), join(ws, "c.json"))).ok);
  assert.deepEqual(await page(`[...w.useEditorsStore.getState().editors.keys()]`), {
    ok: true,
    value: [join(ws, "c.json")],
  });
  await sleep(1800); // past the autosave delay
  assert.deepEqual(scan(ws), ["c.json"]);
  assert.match(readFileSync(join(ws, "c.json"), "utf8"), /"text":"typed"/);
});

// ---------------------------------------------------------------- the tree

const centre = (css) => centreIn(app, css);
const rowCentre = (path) => rowCentreIn(app, path);
const typeKeys = (keys) => typeKeysIn(app, keys);
const drag = (from, to, options) => dragIn(app, from, to, options);

/** While dragging: whether the row of `path` follows the pointer and which drop zones show the blue border. */
function dragState(path) {
  return app.execute(
    `const row = document.querySelector(arguments[0]);
     return {
       moved: !!row && row.style.transform.startsWith("translate3d(") && !row.style.transform.startsWith("translate3d(0px, 0px"),
       zones: [...document.querySelectorAll("[data-testid=sidebar-container] .border-blue-400")].map((z) => z.dataset.testid),
     };`,
    fileRow(path),
  );
}

const rightClick = (point) => rightClickIn(app, point);

test("the tree in the real window: create, rename, drag into a folder, delete", async () => {
  const ws = join(docs, "tree");
  mkdirSync(join(ws, "chapters"), { recursive: true });
  writeFileSync(join(ws, "chapters", "one.json"), '[{"type":"p","children":[{"text":"one"}]}]');
  // A fresh start of the interface without a workspace, in English.
  await app.execute(
    `localStorage.clear(); localStorage.setItem("i18nextLng", "en"); location.replace("/"); return true;`,
  );
  await app.hook("workspace");
  writeFileSync(chooserAnswer, ws + "\n");

  // Start → the workspace page → pick the folder (the chooser answers with it).
  await app.waitFor(`return !!document.querySelector('[data-testid="start-button"]');`, 20000);
  assert.equal(await app.execute(`return !!document.querySelector('[data-testid="sidebar-new-file-button"]');`), false);
  await app.click('[data-testid="start-button"]');
  await app.waitFor(`return !!document.querySelector('[data-testid="pick-workspace-button"]');`);
  await app.click('[data-testid="pick-workspace-button"]');
  await app.waitFor(`return !!document.querySelector('[data-testid="sidebar-new-file-button"]');`);
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(join(ws, "chapters", "one.json")));

  // Create: the first new file holds the tutorial and opens in the editor route.
  await app.click('[data-testid="sidebar-new-file-button"]');
  await waitForDisk(ws, ["chapters/", "chapters/one.json", "untitled.json"], "after create");
  assert.match(readFileSync(join(ws, "untitled.json"), "utf8"), /Click the command below and press Ctrl/);
  await app.waitFor(
    `return location.pathname === "/editor" && history.state && history.state.usr && history.state.usr.file_path === arguments[0];`,
    10000,
    join(ws, "untitled.json"),
  );

  // Rename in the tree: right click → Rename, the field takes the focus, type, Enter.
  await rightClick(await rowCentre(join(ws, "untitled.json")));
  await app.click('[data-testid="file-tree-file-rename"]');
  await app.waitFor(
    `const a = document.activeElement; return a && a.dataset.testid === "file-tree-name-input" && a.selectionEnd - a.selectionStart === 8;`,
  );
  await app.keys(["draft", "\uE007"]);
  await waitForDisk(ws, ["chapters/", "chapters/one.json", "draft.json"], "after rename");
  assert.match(readFileSync(join(ws, "draft.json"), "utf8"), /Click the command below and press Ctrl/);

  // A rename typed as "../x" is refused with a toast; the file stays.
  await rightClick(await rowCentre(join(ws, "draft.json")));
  await app.click('[data-testid="file-tree-file-rename"]');
  await app.waitFor(
    `return document.activeElement && document.activeElement.dataset.testid === "file-tree-name-input";`,
  );
  await app.keys(["../x", "\uE007"]);
  await app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("This path lies outside the workspace."));`,
  );
  assert.deepEqual(scan(ws), ["chapters/", "chapters/one.json", "draft.json"]);
  assert.equal(existsSync(join(docs, "x.json")), false);
  await typeKeys([..."\uE003\uE003\uE003\uE003draft\uE007"]); // Backspace ×4, then back to its own name
  await app.waitFor(`return !document.querySelector('[data-testid="file-tree-file"] input:not([disabled])');`);

  // A 6 px move within the first 250 ms starts no drag.
  const folder = await centre(`[data-testid="file-tree-folder"]`);
  const early = await drag(await rowCentre(join(ws, "draft.json")), folder, {
    holdMs: 300,
    firstMove: { x: 6, y: 0 },
    firstMoveMs: 50,
    whileOver: () => dragState(join(ws, "draft.json")),
  });
  assert.deepEqual(early, { moved: false, zones: [] }, "a press moved 6 px within 250 ms started a drag");
  assert.deepEqual(scan(ws), ["chapters/", "chapters/one.json", "draft.json"], "a moved press dragged");

  // A drop on the file's own folder changes nothing.
  const own = await drag(
    await rowCentre(join(ws, "chapters", "one.json")),
    await centre(`[data-testid="file-tree-folder"]`),
    {
      holdMs: 400,
      whileOver: () => dragState(join(ws, "chapters", "one.json")),
    },
  );
  assert.deepEqual(own, { moved: true, zones: ["file-tree-folder"] });
  assert.deepEqual(scan(ws), ["chapters/", "chapters/one.json", "draft.json"], "a drop on its own folder moved it");

  // A real hold, then a drag onto the folder moves the document into it.
  const mtime = statSync(join(ws, "draft.json")).mtimeMs;
  // Where the window is before the drop: a drop that also counted as a click
  // on the row would navigate (a new history entry, one index on), even to the
  // same page. The open document's own move only replaces the entry's state.
  const route = `return { path: location.pathname, index: history.state && history.state.idx, entries: history.length };`;
  const before = await app.execute(route);
  assert.equal(before.path, "/editor");
  const held = await drag(await rowCentre(join(ws, "draft.json")), await centre(`[data-testid="file-tree-folder"]`), {
    holdMs: 400,
    whileOver: () => dragState(join(ws, "draft.json")),
  });
  assert.deepEqual(held, { moved: true, zones: ["file-tree-folder"] });
  assert.deepEqual(await app.execute(route), before, "the drop opened something");
  await waitForDisk(ws, ["chapters/", "chapters/draft.json", "chapters/one.json"], "after the drag");
  assert.equal(statSync(join(ws, "chapters", "draft.json")).mtimeMs, mtime);
  await app.waitFor(
    `return !!document.querySelector(arguments[0]);`,
    10000,
    fileRow(join(ws, "chapters", "draft.json")),
  );
  const shot = await app.screenshot("workspace-tree-en");
  assert.ok(statSync(shot).size > 0);

  // The same tree in Korean.
  await app.execute(`localStorage.setItem("i18nextLng", "ko"); location.reload(); return true;`);
  await app.hook("workspace");
  await app.waitFor(
    `return !!document.querySelector(arguments[0]);`,
    10000,
    fileRow(join(ws, "chapters", "draft.json")),
  );
  await rightClick(await rowCentre(join(ws, "chapters", "draft.json")));
  await app.waitFor(
    `return document.querySelector('[data-testid="file-tree-file-put-to-folder"]')?.textContent === "폴더에 넣기";`,
  );
  await app.screenshot("workspace-tree-ko");
  await app.keys(["\uE00C"]); // Escape closes the menu

  // Delete: the document goes at once.
  await rightClick(await rowCentre(join(ws, "chapters", "draft.json")));
  await app.click('[data-testid="file-tree-file-delete"]');
  await waitForDisk(ws, ["chapters/", "chapters/one.json"], "after delete");
  await app.waitFor(
    `return !document.querySelector(arguments[0]);`,
    10000,
    fileRow(join(ws, "chapters", "draft.json")),
  );
});

/** Waits until `file` holds a document whose texts are `expected`. */
const waitForTexts = (file, expected, what) =>
  waitForFile(file, (nodes) => JSON.stringify(texts(nodes)) === JSON.stringify(expected), what);

test("the open document put into a folder, renamed and deleted from the tree: typing goes on where it was, a deleted one waits in the trash", async () => {
  const ws = join(docs, "open-doc");
  mkdirSync(ws, { recursive: true });
  const story = join(ws, "story.json");
  writeFileSync(story, JSON.stringify([p("First words"), p("Second line")]));
  await app.hook("editor");
  await app.execute(
    `localStorage.setItem("i18nextLng", "en");
     return window.__ZORVI_TEST__.editor.i18n.changeLanguage("en").then(() => {
       window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]);
       return true;
     });`,
    ws,
  );
  const selected = () =>
    app.execute(`return window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().selected_file_path;`);
  // The focus is handed back as the menu closes; waited for, it says where it is when it is not there.
  const focusInEditable = () =>
    app.waitFor(`return !!document.activeElement?.closest('[data-testid="editable"]');`, 5000).then(
      () => true,
      () => app.execute(`const a = document.activeElement; return a ? a.tagName + " " + a.className : "none";`),
    );

  // Opened from its row; the caret after "First words".
  await clickAt(app, await rowCentre(story));
  await app.waitFor(`return ${SHOWS_DOCUMENT};`, 10000, story);
  await clickEndOf(app, "First words");

  // Put into a folder: the writer goes on typing at the caret.
  await rightClick(await rowCentre(story));
  await app.click('[data-testid="file-tree-file-put-to-folder"]');
  const moved = join(ws, "untitled", "story.json");
  await waitForDisk(ws, ["untitled/", "untitled/story.json"], "after put-into-folder");
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(moved));
  assert.equal(await focusInEditable(), true, "the focus left the document");
  await typeKeys([..." A"]);
  await waitForTexts(moved, ["First words A", "Second line"], "typed after put-into-folder");
  assert.equal(await selected(), moved, "the tree's selection stayed on the old path");

  // Renamed: the same, once the name is in.
  await rightClick(await rowCentre(moved));
  await app.click('[data-testid="file-tree-file-rename"]');
  await app.waitFor(
    `return document.activeElement && document.activeElement.dataset.testid === "file-tree-name-input";`,
  );
  await app.keys(["tale", "\uE007"]);
  const renamed = join(ws, "untitled", "tale.json");
  await waitForDisk(ws, ["untitled/", "untitled/tale.json"], "after rename");
  await app.waitFor(`return !!document.activeElement?.closest('[data-testid="editable"]');`, 5000);
  await typeKeys([..." B"]);
  await waitForTexts(renamed, ["First words A B", "Second line"], "typed after rename");
  assert.equal(await selected(), renamed);

  // Deleted: the page leaves the document; keys go nowhere; the file is in the trash.
  await rightClick(await rowCentre(renamed));
  await app.click('[data-testid="file-tree-file-delete"]');
  await waitForDisk(ws, ["untitled/"], "after delete");
  await app.waitFor(
    `return !document.querySelector('[data-testid="editable"]') && document.body.textContent.includes("No currently selected file");`,
  );
  assert.equal(await selected(), "");
  await typeKeys([..."lost"]);
  await sleep(1500); // past the autosave's second
  assert.deepEqual(scan(ws), ["untitled/"], "a keystroke recreated the deleted document");
  const trash = join(home, ".local", "share", "Trash");
  assert.deepEqual(texts(JSON.parse(readFileSync(join(trash, "files", "tale.json"), "utf8"))), [
    "First words A B",
    "Second line",
  ]);
  const record = readFileSync(join(trash, "info", "tale.json.trashinfo"), "utf8");
  assert.match(record, /^\[Trash Info\]\nPath=(.*)\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$/);
  assert.equal(decodeURIComponent(/Path=(.*)/.exec(record)[1]), renamed);

  // A folder holding the open document goes the same way.
  writeFileSync(join(ws, "untitled", "next.json"), JSON.stringify([p("Next")]));
  await app.execute(`window.__ZORVI_TEST__.workspace.files.refreshFileTree(); return true;`);
  await clickAt(app, await rowCentre(join(ws, "untitled", "next.json")));
  await app.waitFor(`return ${SHOWS_DOCUMENT};`, 10000, join(ws, "untitled", "next.json"));
  await rightClick(await centre('[data-testid="file-tree-folder"] [data-sidebar="menu-button"]'));
  await app.click('[data-testid="file-tree-folder-delete"]');
  await waitForDisk(ws, [], "after the folder's delete");
  await app.waitFor(`return !document.querySelector('[data-testid="editable"]');`);
  assert.equal(readFileSync(join(trash, "files", "untitled", "next.json"), "utf8"), JSON.stringify([p("Next")]));
});

test("a folder of 600 documents: its first rows show at once, the rest as the sidebar is scrolled, in order", async () => {
  const ws = join(docs, "long-tree");
  mkdirSync(ws, { recursive: true });
  const names = Array.from({ length: 600 }, (_, i) => `doc-${String(i).padStart(3, "0")}.json`);
  for (const name of names) writeFileSync(join(ws, name), `[{"type":"p","children":[{"text":"${name}"}]}]`);
  await app.execute(
    `window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]); return true;`,
    ws,
  );
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(join(ws, names[0])));
  const drawn = () => app.execute(`return document.querySelectorAll('[data-testid="file-tree-file"]').length;`);
  assert.ok((await drawn()) < names.length, "the rows far below the sidebar's view are not drawn yet");

  // The view moved to the end (as a drag of its scroll bar does): the rows there show, and one opens its document.
  const last = fileRow(join(ws, names.at(-1)));
  await app.waitFor(
    `const view = document.querySelector('[data-sidebar="content"]');
     view.scrollTop = view.scrollHeight;
     const row = document.querySelector(arguments[0]);
     if (!row) return false;
     const box = row.getBoundingClientRect(), frame = view.getBoundingClientRect();
     return box.top >= frame.top && box.bottom <= frame.bottom + 1;`,
    10000,
    last,
  );
  const shownPaths = () =>
    app.execute(
      `return [...document.querySelectorAll('[data-testid="file-tree-file"]')].map((row) => row.dataset.path);`,
    );
  // The rows drawn are the first ones and those at the end, in the listing's order; not those in between.
  const paths = await shownPaths();
  const all = names.map((name) => join(ws, name));
  assert.deepEqual(
    paths,
    all.filter((path) => paths.includes(path)),
  );
  assert.deepEqual(paths.slice(0, 20), all.slice(0, 20));
  assert.equal(paths.at(-1), all.at(-1));
  assert.ok(paths.length < names.length, "the rows between the first ones and the end were drawn as well");
  await app.screenshot("workspace-long-folder-end");
  // The view moved back to the middle: the rows there show, in their places.
  const middle = fileRow(join(ws, names[300]));
  await app.waitFor(
    `const view = document.querySelector('[data-sidebar="content"]');
     const row = document.querySelector(arguments[0]);
     if (!row) { view.scrollTop = view.scrollHeight / 2; return false; }
     row.scrollIntoView({ block: "center" });
     const box = row.getBoundingClientRect(), frame = view.getBoundingClientRect();
     return box.top >= frame.top && box.bottom <= frame.bottom + 1;`,
    10000,
    middle,
  );
  const again = await shownPaths();
  assert.deepEqual(
    again,
    all.filter((path) => again.includes(path)),
  );
  assert.ok(again.includes(all[299]) && again.includes(all[301]), "the middle row's neighbours are not drawn");
  await app.execute(
    `const view = document.querySelector('[data-sidebar="content"]'); view.scrollTop = view.scrollHeight;`,
  );
  await clickAt(app, await rowCentre(join(ws, names.at(-1))));
  await app.waitFor(
    `return location.pathname === "/editor" && history.state?.usr?.file_path === arguments[0] &&
       !!document.querySelector('[data-testid="editable"]')?.textContent.includes(arguments[1]);`,
    10000,
    join(ws, names.at(-1)),
    names.at(-1),
  );
});
