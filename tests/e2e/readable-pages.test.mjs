// Every page and overlay as a writer sees it at 800×600, in English and
// Korean, at the top and moved to the bottom: a screenshot of each, the
// contrast of every text and icon shown, the pages' margins, the editor's
// overlays standing opaque in front of the document without hiding the line
// being written, revision marks beside their words; then the file tree worked
// from the keyboard alone (open, rename, delete a document).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, makeHome, sleep } from "./harness.mjs";
import { startServices, navigateTo, waitForElement, shot } from "./frame-helpers.mjs";
import { openDoc, caretToEnd, setLanguage, rightClick, fileRow, rowCentre, CTRL, ENTER, SHIFT } from "./ui-helpers.mjs";
import { LOW_CONTRAST, OVERLAYS } from "./legibility.mjs";

const TAB = "\uE004";
const DOWN = "\uE015";
const UP = "\uE013";
const LEFT = "\uE012";
const RIGHT = "\uE014";
const F2 = "\uE032";
const F10 = "\uE03A";

let app;
let services;
let ws;

const para = (uuid, text) => ({ type: "p", uuid, children: [{ text }] });
const LONG = [
  { type: "h1", uuid: "h-1", children: [{ text: "A long day of writing" }] },
  ...Array.from({ length: 30 }, (_, i) =>
    para(`p-${i}`, `Paragraph ${i + 1}: the quick brown fox jumps over the lazy dog, and the dog sleeps on.`),
  ),
];

before(async () => {
  const made = makeHome();
  ws = join(made.home, "Documents", "ws");
  mkdirSync(join(ws, "drafts"), { recursive: true });
  writeFileSync(join(ws, "long.json"), JSON.stringify(LONG));
  writeFileSync(join(ws, "notes.json"), JSON.stringify([para("n-1", "A short note.")]));
  writeFileSync(join(ws, "plan.json"), JSON.stringify([para("q-1", "The plan.")]));
  writeFileSync(join(ws, "drafts", "draft.json"), JSON.stringify([para("d-1", "A draft.")]));
  services = await startServices();
  app = await startApp({ home: made });
  for (const hook of ["workspace", "editor", "ai"]) await app.hook(hook);
  await app.waitFor(`return !!document.querySelector("[data-testid=sidebar-container]");`, 30000);
  const set = await app.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve(window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]))
       .then(() => done(true), (e) => done(String(e)));`,
    ws,
  );
  assert.equal(set, true);
  await waitForElement(app, fileRow(join(ws, "long.json")));
});

after(async () => {
  await app?.close();
  await services?.stop();
});

/** Texts and icons below their contrast, on the screen as it is now. */
const lowContrast = () => app.execute(LOW_CONTRAST);

/** A screenshot at the top and one moved to the bottom, and the contrast failures of both. */
async function both(name, lang) {
  const low = [];
  await app.execute(`window.scrollTo(0, 0);`);
  await shot(app, `readable-${name}-${lang}`);
  low.push(...(await lowContrast()).map((l) => ({ ...l, at: `${name} ${lang}` })));
  await app.execute(`window.scrollTo(0, document.documentElement.scrollHeight);`);
  await shot(app, `readable-${name}-${lang}-scrolled`);
  low.push(...(await lowContrast()).map((l) => ({ ...l, at: `${name} ${lang} scrolled` })));
  await app.execute(`window.scrollTo(0, 0);`);
  return low;
}

/** Headings, paragraphs and buttons of the page's main area that come nearer than 16 px to its edges. */
const outsideMargins = () =>
  app.execute(`
    const main = document.querySelector("main").getBoundingClientRect();
    const right = Math.min(main.right, innerWidth);
    return [...document.querySelectorAll("main h1, main h2, main h3, main p, main button:not([data-sidebar=trigger]), main a")]
      .filter((e) => e.offsetParent && e.textContent.trim())
      .map((e) => [e.textContent.trim().slice(0, 30), e.getBoundingClientRect()])
      .filter(([, r]) => r.left < main.left + 16 - 0.5 || r.right > right - 16 + 0.5)
      .map(([t, r]) => t + " " + Math.round(r.left) + ".." + Math.round(r.right) + " of " + Math.round(main.left) + ".." + Math.round(right));
  `);

const PAGES = [
  ["home", "/", ".onboarding-container"],
  ["workspace", "/workspace", "[data-testid=pick-workspace-button]"],
  ["no-file", "/no_current_file", "main h1"],
  ["sign-in", "/auth", ".google-button"],
  ["reset-password", "/auth/reset_password", "input[type=password]"],
  ["settings", "/settings", "[data-testid=no-update-message]"],
];

test("every page and overlay reads well at 800×600 in both languages", async () => {
  assert.deepEqual(await app.execute(`return [innerWidth, innerHeight];`), [800, 600]);
  const low = [];
  const margins = [];
  const overlays = {};
  const marks = [];
  const caret = [];
  for (const lang of ["en", "ko"]) {
    await setLanguage(app, lang, "workspace");
    for (const [name, path, css] of PAGES) {
      await navigateTo(app, path);
      await waitForElement(app, css);
      await sleep(500);
      low.push(...(await both(name, lang)));
      if (["home", "workspace", "no-file"].includes(name))
        margins.push(...(await outsideMargins()).map((m) => `${name} ${lang}: ${m}`));
    }

    // The home page's three actions start at one left edge.
    await navigateTo(app, "/");
    await waitForElement(app, "[data-testid=start-button]");
    const lefts = await app.execute(
      `return ["[data-testid=features-button]", ".onboarding-actions > :first-child", "main h1"].map((css) =>
         Math.round(document.querySelector(css).getBoundingClientRect().left));`,
    );
    if (new Set(lefts).size !== 1) margins.push(`home ${lang}: the heading and the actions start at ${lefts}`);

    // The Google mark stands inside its button.
    await navigateTo(app, "/auth");
    await waitForElement(app, ".google-button");
    const inside = await app.execute(`
      const b = document.querySelector(".google-button").getBoundingClientRect();
      const i = document.querySelector(".google-icon").getBoundingClientRect();
      return i.left >= b.left && i.right <= b.right && i.top >= b.top && i.bottom <= b.bottom;`);
    if (!inside) margins.push(`sign-in ${lang}: the Google mark stands outside its button`);

    // The editor with a long document: its badge bar, a selection and its prompt, a stream's panel, revisions.
    const long = join(ws, "long.json");
    await openDoc(app, long);
    await sleep(300);
    low.push(...(await both("editor", lang)));
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.ReactEditor.focus(e);
       h.Transforms.select(e, { anchor: { path: [2, 0], offset: 4 }, focus: { path: [2, 0], offset: 30 } });`,
      long,
    );
    await app.waitFor(`return document.querySelector("[data-testid=selection-input].active");`);
    low.push(...(await both("editor-selection", lang)));
    // Thread mode's pulsing button and an expiring line, at both ends of their pulses.
    await app.click("[data-testid=thread-normalizer-button]");
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.Transforms.insertNodes(e, { type: "p", uuid: "x-1", expires_in: Date.now() + 600000, children: [{ text: "A line that goes unless the cursor rests in it." }] }, { at: [1] });`,
      long,
    );
    await waitForElement(app, ".editable .expires_in");
    for (const phase of [0, 1, 2]) {
      await sleep(phase ? 330 : 0);
      await shot(app, `readable-editor-thread-${lang}-${phase}`);
      low.push(...(await lowContrast()).map((l) => ({ ...l, at: `thread mode ${lang} ${phase}` })));
    }
    await app.click("[data-testid=thread-normalizer-button]");
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.Transforms.removeNodes(e, { at: [], match: (n) => n.uuid === "x-1" });`,
      long,
    );
    await app.execute(
      `const ai = window.__ZORVI_TEST__.ai;
       ai.useLoadingIndicatorStore.setState({ is_loading: true, content: arguments[0] });
       const r = ai.useRevisionsStore.getState();
       r.addRevision("rev-1", "replace_text", { node_id: "p-0", text: "Paragraph one, said better.", comment: "Shorter", file_path: arguments[1] }, arguments[1]);
       r.addRevision("rev-2", "add_question", { node_id: "p-1", question: "Which fox?", file_path: arguments[1] }, arguments[1]);`,
      "The answer streams in as it comes: ".repeat(16),
      long,
    );
    await app.waitFor(`return document.querySelectorAll(".editable [data-slot=popover-trigger]").length >= 2;`);
    await sleep(400); // the panel slides in
    low.push(...(await both("editor-stream", lang)));
    overlays[lang] = await app.execute(OVERLAYS);

    // Each revision's mark stands beside the letters of its text, never over them.
    marks.push(
      ...(await app.execute(
        `
        const out = [];
        for (const trigger of document.querySelectorAll(".editable [data-slot=popover-trigger]")) {
          const leaf = trigger.closest("[data-testid=leaf]");
          const t = trigger.getBoundingClientRect();
          const walker = document.createTreeWalker(leaf, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) {
            if (trigger.contains(n)) continue;
            for (let i = 0; i < n.length; i++) {
              const range = document.createRange();
              range.setStart(n, i);
              range.setEnd(n, i + 1);
              for (const r of range.getClientRects())
                if (r.width > 0 && r.left < t.right - 0.5 && r.right > t.left + 0.5 && r.top < t.bottom - 0.5 && r.bottom > t.top + 0.5)
                  out.push(arguments[0] + ": the mark covers " + JSON.stringify(n.data[i]) + " of " + JSON.stringify(n.data.slice(0, 20)));
            }
          }
        }
        return out;`,
        lang,
      )),
    );
    await app.execute(
      `const r = window.__ZORVI_TEST__.ai.useRevisionsStore.getState(); r.removeRevision("rev-1"); r.removeRevision("rev-2");`,
    );

    // The line being written at the document's end stays above every overlay while a stream runs.
    await caretToEnd(app, long);
    await app.keys([" more"]);
    await sleep(500);
    caret.push(
      ...(await app.execute(
        `
        const sel = getSelection();
        const range = sel.getRangeAt(0).cloneRange();
        let r = range.getClientRects()[0] || range.getBoundingClientRect();
        if (!r || r.height === 0) r = range.startContainer.parentElement.getBoundingClientRect();
        const out = [];
        if (r.bottom > innerHeight || r.top < 0) out.push(arguments[0] + ": the caret's line is out of the window at " + Math.round(r.top));
        for (const css of ["[data-testid=response-loading-panel]", "[data-testid=content-badge-bar]", "[data-testid=selection-input]"]) {
          const el = document.querySelector(css);
          if (!el || getComputedStyle(el).visibility !== "visible") continue;
          const o = el.getBoundingClientRect();
          if (o.left < r.right && o.right > r.left && o.top < r.bottom && o.bottom > r.top)
            out.push(arguments[0] + ": " + css + " hides the caret's line");
        }
        return out;`,
        lang,
      )),
    );
    await app.execute(
      `window.__ZORVI_TEST__.ai.useLoadingIndicatorStore.setState({ is_loading: false, content: "" });`,
    );

    // The tree's row menu and the footer menu.
    await rightClick(app, await rowCentre(app, join(ws, "notes.json")));
    await waitForElement(app, "[data-testid=file-tree-file-delete]");
    await sleep(300);
    await shot(app, `readable-row-menu-${lang}`);
    low.push(...(await lowContrast()).map((l) => ({ ...l, at: `row menu ${lang}` })));
    await app.keys(["\uE00C"]);
    await app.click("[data-testid=sidebar-footer-menu-button]");
    await waitForElement(app, "[data-testid=sidebar-settings-link]");
    await sleep(300);
    await shot(app, `readable-footer-menu-${lang}`);
    low.push(...(await lowContrast()).map((l) => ({ ...l, at: `footer menu ${lang}` })));
    await app.keys(["\uE00C"]);

    // The command menu over the document, and the agent chat's sheet.
    await caretToEnd(app, long);
    await app.keys([CTRL, "p"]);
    await waitForElement(app, "[data-testid=command-menu-list]");
    await sleep(300);
    await shot(app, `readable-command-menu-${lang}`);
    low.push(...(await lowContrast()).map((l) => ({ ...l, at: `command menu ${lang}` })));
    await app.keys(["\uE00C"]);
    await app.waitFor(`return !document.querySelector("[data-testid=command-menu-list]");`);
    await app.keys([CTRL, "l"]);
    await waitForElement(app, "[data-testid=chat-sheet]");
    await sleep(800); // the sheet slides in
    await shot(app, `readable-chat-${lang}`);
    low.push(...(await lowContrast()).map((l) => ({ ...l, at: `chat ${lang}` })));
    await app.keys(["\uE00C"]);
    await app.waitFor(`return !document.querySelector("[data-testid=chat-sheet]");`);
  }
  await setLanguage(app, "en", "workspace");

  const faults = [...marks, ...caret, ...margins];
  for (const lang of ["en", "ko"]) {
    for (const name of ["loading panel", "badge bar", "selection prompt"]) {
      const o = overlays[lang][name];
      if (!o) faults.push(`${lang}: the ${name} is not shown`);
      else if (o.alpha !== 1) faults.push(`${lang}: the ${name}'s background is not opaque (alpha ${o.alpha})`);
      else if (!o.inFront) faults.push(`${lang}: something stands in front of the ${name} (${o.rect})`);
    }
  }
  faults.push(
    ...low.map(
      (l) => `${l.at}: ${JSON.stringify(l.text)} ${l.ratio} < ${l.need} (${l.fg} on ${l.bg}, ${l.tag}.${l.cls})`,
    ),
  );
  assert.deepEqual(faults, []);
});

/** The element that holds the focus: its tree row's path, whether it is a row, and whether it shows a ring. */
const focus = () =>
  app.execute(`
    const el = document.activeElement;
    const row = el && el.closest("[data-tree-row]");
    const s = el && getComputedStyle(el);
    return {
      row: row ? row.getAttribute("data-tree-row") : null,
      isRow: !!row && row === el,
      field: !!el && el.matches("[data-testid=file-tree-name-input]"),
      ring: !!s && ((s.boxShadow && s.boxShadow !== "none") || (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0)),
      tag: el ? el.tagName : null,
    };`);

/** Presses each key in turn (app.keys holds WebDriver's special keys down until the end). */
async function press(...keys) {
  for (const key of keys) await app.keys([key]);
}

async function focusOn(path, what) {
  await app.waitFor(
    `const el = document.activeElement; return !!el && el.getAttribute("data-tree-row") === arguments[0];`,
    5000,
    path,
  );
  const f = await focus();
  assert.ok(f.ring, `${what}: the focused row shows no focus ring`);
}

test("the file tree from the keyboard: one Tab stop, arrows, Enter, F2, Shift+F10", async () => {
  await navigateTo(app, "/no_current_file");
  await waitForElement(app, "main h1");
  await app.execute(`document.activeElement && document.activeElement.blur(); window.scrollTo(0, 0);`);
  // Tab reaches the tree: exactly one of its rows is a Tab stop.
  let f;
  for (let i = 0; i < 15; i++) {
    await app.keys([TAB]);
    f = await focus();
    if (f.row) break;
  }
  assert.ok(f.isRow, `Tab never reached a tree row (last: ${JSON.stringify(f)})`);
  assert.equal(await app.execute(`return document.querySelectorAll('[data-tree-row][tabindex="0"]').length;`), 1);
  assert.ok(f.ring, "the focused row shows no focus ring");
  // One more Tab leaves the tree instead of walking its rows.
  const first = f.row;
  await app.keys([TAB]);
  f = await focus();
  assert.ok(!f.isRow, `a second Tab stayed in the tree (${f.row})`);
  await app.keys([SHIFT, TAB]);
  await focusOn(first, "Shift+Tab back");

  // Rows in order: drafts (open), drafts/draft.json, long.json, notes.json, plan.json.
  const drafts = join(ws, "drafts");
  const order = [
    drafts,
    join(drafts, "draft.json"),
    join(ws, "long.json"),
    join(ws, "notes.json"),
    join(ws, "plan.json"),
  ];
  assert.equal(first, order[0]);
  for (const path of order.slice(1)) {
    await app.keys([DOWN]);
    await focusOn(path, "ArrowDown");
  }
  await app.keys([UP]);
  await focusOn(order[3], "ArrowUp");
  // Left to the folder from its document, Left closes it, Right opens it, Right again enters it.
  for (let i = 0; i < 2; i++) await app.keys([UP]);
  await focusOn(order[1], "ArrowUp into the folder");
  await app.keys([LEFT]);
  await focusOn(drafts, "ArrowLeft to the folder");
  await app.keys([LEFT]);
  await app.waitFor(`return !document.querySelector(arguments[0]);`, 5000, fileRow(order[1]));
  await app.keys([DOWN]);
  await focusOn(order[2], "ArrowDown past the closed folder");
  await press(UP, RIGHT);
  await waitForElement(app, fileRow(order[1]));
  await app.keys([RIGHT]);
  await focusOn(order[1], "ArrowRight into the folder");

  // Enter opens the document; the focus stays on its row.
  const notes = order[3];
  await press(DOWN, DOWN);
  await focusOn(notes, "ArrowDown to notes");
  await app.keys([ENTER]);
  await app.waitFor(
    `return location.pathname === "/editor" && !!window.__ZORVI_TEST__.editor.editorOf(arguments[0]);`,
    10000,
    notes,
  );
  await focusOn(notes, "after Enter");

  // F2 renames: the field takes the focus, Enter commits; the focus comes back to the renamed row.
  await app.keys([F2]);
  await app.waitFor(`return document.activeElement?.matches("[data-testid=file-tree-name-input]");`, 5000);
  await app.keys(["\uE009", "a"]);
  await app.keys(["memo", ENTER]);
  const memo = join(ws, "memo.json");
  await app.waitFor(`return true;`, 100);
  for (let i = 0; i < 100 && !existsSync(memo); i++) await sleep(100);
  assert.ok(existsSync(memo) && !existsSync(notes), "F2 did not rename notes.json to memo.json");
  await focusOn(memo, "after the rename");
  await shot(app, "readable-keyboard-renamed");

  // Shift+F10 opens the row's menu; its first item deletes the document; the focus goes to the next row.
  await app.keys([SHIFT, F10]);
  await waitForElement(app, "[data-testid=file-tree-file-delete]");
  await shot(app, "readable-keyboard-menu");
  // The first item holds the focus; Down and Up walk the items.
  await app.waitFor(`return document.activeElement?.getAttribute("data-testid") === "file-tree-file-delete";`, 5000);
  await press(DOWN);
  await app.waitFor(`return document.activeElement?.getAttribute("data-testid") === "file-tree-file-rename";`, 5000);
  await press(UP);
  await app.waitFor(`return document.activeElement?.getAttribute("data-testid") === "file-tree-file-delete";`, 5000);
  await app.keys([ENTER]);
  for (let i = 0; i < 100 && existsSync(memo); i++) await sleep(100);
  assert.ok(!existsSync(memo), "the menu's Delete did not delete memo.json");
  await app.waitFor(`return !!document.activeElement?.closest("[data-tree-row]");`, 5000);
  f = await focus();
  assert.ok(f.isRow && f.ring, `after the delete the focus is on ${JSON.stringify(f)}`);
});
