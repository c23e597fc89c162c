// The editor page in the real window: typing, formatting shortcuts, Korean
// composition, autosave, switching documents, dragging a content badge, and
// screenshots of every element type in both languages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, startApp } from "./harness.mjs";
import {
  BACKSPACE,
  CTRL,
  ENTER,
  SHIFT,
  badgeCentre,
  caretToEnd as caretToEndOf,
  centre,
  clickAt,
  clickEndOf,
  dragBadge,
  mouse,
  openDoc as openDocAsIs,
  p,
  paragraphDropPoint,
  strip,
  texts,
  waitForEditor,
  waitForSaved,
} from "./ui-helpers.mjs";

const TAB = "\uE004";
const DELETE = "\uE017";
const HOME = "\uE011";
// A shortcut runs 600 ms after its key; give the page a little more.
const AFTER_SHORTCUT_MS = 900;
// The autosave writes 1000 ms after the last change.
const AFTER_AUTOSAVE_MS = 1600;

let app;
let ws;

function writeDoc(name, nodes) {
  const file = join(ws, name);
  writeFileSync(file, JSON.stringify(nodes));
  return file;
}

const readDoc = (file) => JSON.parse(readFileSync(file, "utf8"));

/** Opens the document and waits for its editable; the caret goes to the end of the document. */
async function openDoc(file) {
  await openDocAsIs(app, file);
  await caretToEnd(file);
}

const caretToEnd = (file) => caretToEndOf(app, file);

/** The editor's element list without uuids. */
async function children(file) {
  return app.execute(
    `return JSON.parse(JSON.stringify(window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children,
       (k, v) => (k === "uuid" ? undefined : v)));`,
    file,
  );
}

before(async () => {
  app = await startApp();
  ws = join(app.home, "Documents", "ws");
  mkdirSync(ws, { recursive: true });
  await app.hook("editor");
});

after(async () => {
  await app?.close();
});

test("typing, Enter and undo/redo edit the document, and the autosave writes it", async () => {
  const file = writeDoc("typing.json", [p("Hello")]);
  await openDoc(file);
  await app.keys([" world"]);
  await app.keys([ENTER]);
  await app.keys(["second"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("second")]);
  // One undo takes back the last typed run, no more and no less; the next one the Enter.
  await app.keys([CTRL, "z"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("")], "the first undo");
  await app.keys([CTRL, "z"]);
  assert.deepEqual(await children(file), [p("Hello world")], "the second undo");
  await app.keys([CTRL, SHIFT, "z"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("")], "the first redo");
  await app.keys([CTRL, SHIFT, "z"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("second")]);
  await sleep(AFTER_AUTOSAVE_MS);
  const saved = readDoc(file);
  assert.deepEqual(texts(saved), ["Hello world", "second"]);
  assert.deepEqual(
    saved,
    await app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children;`, file),
  );
});

async function selectBlock(file, index) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e);
     h.Transforms.select(e, h.Editor.range(e, [arguments[1]]));`,
    file,
    index,
  );
  await sleep(100);
}

test("each formatting shortcut formats the selection 600 ms after its key", async () => {
  const cases = [
    { keys: [CTRL, "b"], expect: [{ type: "p", children: [{ text: "alpha", bold: true }] }] },
    { keys: [CTRL, "i"], expect: [{ type: "p", children: [{ text: "alpha", italic: true }] }] },
    { keys: [CTRL, "1"], expect: [{ type: "h1", children: [{ text: "alpha" }] }] },
    { keys: [CTRL, "2"], expect: [{ type: "h2", children: [{ text: "alpha" }] }] },
    { keys: [CTRL, "3"], expect: [{ type: "h3", children: [{ text: "alpha" }] }] },
    { keys: [CTRL, "7"], expect: [{ type: "ul", children: [{ type: "li", children: [{ text: "alpha" }] }] }] },
    { keys: [CTRL, "8"], expect: [{ type: "ol", children: [{ type: "li", children: [{ text: "alpha" }] }] }] },
  ];
  for (const [i, c] of cases.entries()) {
    const file = writeDoc(`format-${i}.json`, [p("alpha")]);
    await openDoc(file);
    await selectBlock(file, 0);
    await app.keys(c.keys);
    // Nothing happens before the quiet time has passed.
    assert.deepEqual(await children(file), [p("alpha")], `${c.keys[1]} acted at once`);
    await sleep(AFTER_SHORTCUT_MS);
    assert.deepEqual(await children(file), c.expect, `Ctrl+${c.keys[1]}`);
  }
});

test("Backspace at the start of a list item takes it out of the list", async () => {
  const li = (text) => ({ type: "li", children: [{ text }] });
  const file = writeDoc("list.json", [{ type: "ul", children: [li("one"), li("two")] }]);
  await openDoc(file);
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.Transforms.select(e, h.Editor.start(e, [0, 1]));`,
    file,
  );
  await sleep(100);
  await app.keys([BACKSPACE]);
  // The key's change, once the page has handled it.
  const after = await waitForEditor(app, file, (nodes) => nodes.length !== 1, "the item out of the list", 3000).then(
    () => children(file),
    () => children(file),
  );
  assert.deepEqual(texts(after), ["one", "two"], "no text is lost");
  assert.equal(after.length, 2, JSON.stringify(after));
  assert.equal(after[0].type, "ul");
  assert.notEqual(after[1].type, "ul");
  assert.notEqual(after[1].type, "li");
});

test("Shift+Tab clears the formatting and keeps the focus in the editable", async () => {
  const file = writeDoc("shift-tab.json", [{ type: "ul", children: [{ type: "li", children: [{ text: "item" }] }] }]);
  await openDoc(file);
  await app.keys([SHIFT, TAB]);
  await sleep(AFTER_SHORTCUT_MS);
  assert.deepEqual(await children(file), [p("item")]);
  assert.equal(await app.execute(`return document.activeElement?.dataset?.testid ?? null;`), "editable");
});

test("Ctrl+R and Ctrl+Shift+R do not reload the page; the AI request they make without a session is reported once", async () => {
  const file = writeDoc("reload.json", [p("keep me")]);
  await openDoc(file);
  await app.execute(`window.__notReloaded = true;`);
  await app.keys([CTRL, "r"]);
  await app.keys([CTRL, SHIFT, "r"]);
  await sleep(AFTER_SHORTCUT_MS + 500);
  assert.equal(await app.execute(`return window.__notReloaded === true;`), true);
  assert.deepEqual(await children(file), [p("keep me")]);
  // The two chords come as one burst, so only the last one runs; this program
  // has no session, which its one failure toast says (the update check of a
  // run without a manifest server may add its own).
  const toasts = await app.execute(
    `return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim());`,
  );
  assert.deepEqual(
    toasts.filter((t) => t !== "Failed to check for updates."),
    ["The AI request failed: you are not signed in"],
  );
});

// WebKitGTK under WebDriver synthesises no input method, so the composition is
// played with the events an input method sends (key code 229 while composing).
test("a Korean composition runs no shortcut and leaves the composed text", async () => {
  const file = writeDoc("hangul.json", [p("안녕")]);
  await openDoc(file);
  await app.execute(`
    const el = document.querySelector('[data-testid="editable"]');
    el.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true, data: "" }));
    for (const [key, ctrlKey] of [["b", true], ["1", true], ["Enter", false], ["Tab", false]]) {
      el.dispatchEvent(new KeyboardEvent("keydown", {
        bubbles: true, cancelable: true, key, ctrlKey, shiftKey: key === "Tab", isComposing: true, keyCode: 229 }));
    }
    el.dispatchEvent(new InputEvent("beforeinput", {
      bubbles: true, cancelable: true, inputType: "insertFromComposition", data: "하세요" }));
    el.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true, data: "하세요" }));`);
  await sleep(AFTER_SHORTCUT_MS);
  assert.deepEqual(await children(file), [p("안녕하세요")]);
  // After the composition, the same keys are shortcuts again.
  await selectBlock(file, 0);
  await app.keys([CTRL, "b"]);
  await sleep(AFTER_SHORTCUT_MS);
  assert.deepEqual(await children(file), [{ type: "p", children: [{ text: "안녕하세요", bold: true }] }]);
});

test("switching A to B and back to A shows A as it was left, without reading its file again", async () => {
  const a = writeDoc("a.json", [p("A")]);
  const b = writeDoc("b.json", [p("B")]);
  await openDoc(a);
  await app.keys(["1"]);
  await sleep(AFTER_AUTOSAVE_MS);
  await openDoc(b);
  await app.waitFor(`return document.querySelector('[data-testid="editable"]').textContent === "B";`);
  // Were A read again, this is what it would show.
  writeFileSync(a, JSON.stringify([p("changed on disk")]));
  await openDoc(a);
  await app.waitFor(`return document.querySelector('[data-testid="editable"]').textContent === "A1";`);
  await app.keys([CTRL, "z"]);
  assert.deepEqual(await children(a), [p("A")], "A's undo history survived the switch");
});

test("a content badge dragged onto the second paragraph lands after it", async () => {
  const file = writeDoc("badges.json", [p("first"), p("second"), p("third")]);
  await openDoc(file);
  await dragBadge(app, "Short Paragraph", await paragraphDropPoint(app, 2));
  await sleep(300);
  const after = await children(file);
  assert.deepEqual(
    after.map((n) => n.type),
    ["p", "p", "p", "p"],
    JSON.stringify(after),
  );
  assert.deepEqual(texts(after)[0], "first");
  assert.deepEqual(texts(after)[1], "second");
  assert.match(texts(after)[2], /^\*+$/, "the placeholder stands right after the second paragraph");
  assert.deepEqual(texts(after)[3], "third");
});

test("screenshots of every element type in English and Korean", async () => {
  const leaf = (text, marks = {}) => ({ text, ...marks });
  const el = (type, children, extra = {}) => ({ type, ...extra, children });
  for (const lang of ["en", "ko"]) {
    const words =
      lang === "en"
        ? {
            h: "Heading",
            p: "A paragraph with ",
            b: "bold",
            i: "italic",
            li: "List item",
            cell: "Cell",
            x: "Expiring text",
            d: "Other block",
          }
        : {
            h: "제목",
            p: "문단에는 ",
            b: "굵게",
            i: "기울임",
            li: "목록 항목",
            cell: "칸",
            x: "사라지는 글",
            d: "다른 블록",
          };
    const file = writeDoc(`all-${lang}.json`, [
      el("h1", [leaf(`${words.h} 1`)]),
      el("h2", [leaf(`${words.h} 2`)]),
      el("h3", [leaf(`${words.h} 3`)]),
      el("p", [leaf(words.p), leaf(words.b, { bold: true }), leaf(", "), leaf(words.i, { italic: true }), leaf(".")]),
      el("ul", [el("li", [leaf(`${words.li} 1`)]), el("li", [leaf(`${words.li} 2`)])]),
      el("ol", [el("li", [leaf(`${words.li} 1`)]), el("li", [leaf(`${words.li} 2`)])]),
      el("table", [
        el("tr", [el("td", [leaf(`${words.cell} A1`)]), el("td", [leaf(`${words.cell} B1`)])]),
        el("table-separator", [leaf("")]),
        el("tr", [el("td", [leaf(`${words.cell} A2`)]), el("td", [leaf(`${words.cell} B2`)])]),
      ]),
      el("p", [leaf(words.x)], { expires_in: 60000 }),
      el("h4", [leaf(`${words.d} h4`)]),
      el("container", [el("p", [leaf(words.d)])]),
    ]);
    await app.execute(`return window.__ZORVI_TEST__.editor.i18n.changeLanguage(arguments[0]);`, lang);
    await openDoc(file);
    // The cursor at the end of a long leaf shows a hint in the interface language.
    const tip = await app.waitFor(
      `return document.querySelector('[data-testid="editable"] [contenteditable="false"].select-none')?.textContent;`,
    );
    assert.ok(lang === "en" ? /[A-Za-z]/.test(tip) : /[가-힣]/.test(tip), tip);
    const shot = await app.screenshot(`editor-all-elements-${lang}`);
    assert.ok(readFileSync(shot).length > 1000);
  }
  await app.execute(`return window.__ZORVI_TEST__.editor.i18n.changeLanguage("en");`);
});

// ------------------------------------------------------------- a writer's habits

/**
 * Plays keys in one go, as fast as a writer types: a string types its
 * characters (WebDriver keys among them), an array is a chord (modifiers held
 * around its last key).
 */
function play(...steps) {
  const actions = [];
  const tap = (k) => actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
  for (const step of steps) {
    if (typeof step === "string") for (const ch of step) tap(ch);
    else {
      const mods = step.slice(0, -1);
      for (const m of mods) actions.push({ type: "keyDown", value: m });
      tap(step.at(-1));
      for (const m of [...mods].reverse()) actions.push({ type: "keyUp", value: m });
    }
  }
  return app.actions([{ type: "key", id: "keyboard", actions }]);
}

const activeTestId = () => app.execute(`return document.activeElement?.dataset?.testid ?? null;`);
const leaf = (text, marks = {}) => ({ text, ...marks });
const block = (type, ...kids) => ({ type, children: kids });

test("a click on any toolbar control leaves the focus in the text: typed keys, Space included, go into the document", async () => {
  const cases = [
    ["h1-button", [block("h1", leaf("alpha a b"))]],
    ["h2-button", [block("h2", leaf("alpha a b"))]],
    ["h3-button", [block("h3", leaf("alpha a b"))]],
    ["unordered-list-button", [block("ul", block("li", leaf("alpha a b")))]],
    ["ordered-list-button", [block("ol", block("li", leaf("alpha a b")))]],
    ["bold-button", [block("p", leaf("alpha"), leaf(" a b", { bold: true }))]],
    ["italic-button", [block("p", leaf("alpha"), leaf(" a b", { italic: true }))]],
    ["thread-normalizer-button", [p("alpha a b")]],
  ];
  for (const [button, expected] of cases) {
    const file = writeDoc(`toolbar-${button}.json`, [p("alpha")]);
    await openDoc(file);
    await clickEndOf(app, "alpha");
    await clickAt(app, await centre(app, `[data-testid="${button}"]`));
    await sleep(150);
    assert.equal(await activeTestId(), "editable", `${button} kept the focus`);
    await play(" a b");
    assert.deepEqual(await children(file), expected, button);
    await waitForSaved(file, expected);
    if (button === "thread-normalizer-button") {
      await clickAt(app, await centre(app, `[data-testid="${button}"]`));
      assert.equal(
        await app.execute(`return document.querySelector('[data-testid="${button}"]').classList.contains("selected");`),
        false,
      );
    }
  }
});

test("the toolbar stays in reach of the keyboard and gives the focus back to the text after acting", async () => {
  const file = writeDoc("toolbar-keys.json", [p("alpha")]);
  await openDoc(file);
  await clickEndOf(app, "alpha");
  const reachable = await app.execute(
    `return [...document.querySelectorAll('[data-testid="command-buttons"] button')].map((b) => b.tabIndex >= 0 && !b.disabled);`,
  );
  assert.equal(reachable.length, 8);
  assert.ok(reachable.every(Boolean), JSON.stringify(reachable));
  // Reached from the keyboard (Tab from the page before it), pressed with Enter.
  await app.execute(`document.querySelector('[data-testid="h2-button"]').focus(); return true;`);
  assert.equal(await activeTestId(), "h2-button");
  await play(ENTER, " b");
  assert.equal(await activeTestId(), "editable");
  assert.deepEqual(await children(file), [block("h2", leaf("alpha b"))]);
});

test("a waiting shortcut applies to what is typed right after it", async () => {
  const cases = [
    {
      name: "Ctrl+B, then typing",
      start: [p("x")],
      keys: [[CTRL, "b"], "bold"],
      expect: [block("p", leaf("x"), leaf("bold", { bold: true }))],
    },
    {
      name: "Ctrl+I, then typing",
      start: [p("x")],
      keys: [[CTRL, "i"], "it"],
      expect: [block("p", leaf("x"), leaf("it", { italic: true }))],
    },
    { name: "Ctrl+2, then typing", start: [p("")], keys: [[CTRL, "2"], "Title"], expect: [block("h2", leaf("Title"))] },
    {
      name: "Ctrl+1, then Enter",
      start: [p("Top")],
      keys: [[CTRL, "1"], ENTER, "body"],
      expect: [block("h1", leaf("Top")), p("body")],
    },
    {
      name: "Ctrl+7, then Backspace",
      start: [p("ab")],
      keys: [[CTRL, "7"], BACKSPACE],
      expect: [block("ul", block("li", leaf("a")))],
    },
    {
      name: "a burst: Ctrl+B then Ctrl+I, only the last runs, once",
      start: [p("x")],
      keys: [[CTRL, "b"], [CTRL, "i"], "y"],
      expect: [block("p", leaf("x"), leaf("y", { italic: true }))],
    },
    {
      name: "Shift and Control alone let it wait",
      start: [p("x")],
      keys: [[CTRL, "b"], SHIFT, CTRL, "Z"],
      expect: [block("p", leaf("x"), leaf("Z", { bold: true }))],
    },
  ];
  for (const [i, c] of cases.entries()) {
    const file = writeDoc(`typed-after-${i}.json`, c.start);
    await openDoc(file);
    await play(...c.keys);
    assert.deepEqual(await children(file), c.expect, c.name);
    // The action ran once: nothing more happens when its wait would have ended.
    await sleep(AFTER_SHORTCUT_MS);
    assert.deepEqual(await children(file), c.expect, `${c.name}, later`);
  }
});

test("a waiting shortcut applies to the text a Korean composition commits", async () => {
  const file = writeDoc("hangul-bold.json", [p("안녕")]);
  await openDoc(file);
  await play([CTRL, "b"]);
  await app.execute(`
    const el = document.querySelector('[data-testid="editable"]');
    el.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true, data: "" }));
    el.dispatchEvent(new InputEvent("beforeinput", {
      bubbles: true, cancelable: true, inputType: "insertFromComposition", data: "하세요" }));
    el.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true, data: "하세요" }));`);
  assert.deepEqual(await children(file), [block("p", leaf("안녕"), leaf("하세요", { bold: true }))]);
});

const rowShape = (nodes) =>
  nodes
    .filter((n) => n.type === "table")
    .map((t) => t.children.filter((r) => r.type === "tr").map((r) => r.children.length));
const cellTexts = (nodes) =>
  nodes.filter((n) => n.type === "table").map((t) => t.children.map((r) => r.children.map((c) => texts([c]).join(""))));

test("a table stays rectangular through Enter, Backspace and Delete at its cells' edges", async () => {
  const td = (text) => block("td", leaf(text));
  const file = writeDoc("table-walk.json", [
    p("before"),
    block("table", block("tr", td("A1"), td("B1")), block("tr", td("A2"), td("B2"))),
    p("after"),
  ]);
  await openDoc(file);
  const steps = [
    // [what, how the caret gets there, keys, cell texts after]
    [
      "Enter in A1",
      () => clickEndOf(app, "A1"),
      [ENTER, "x"],
      [
        ["A1\nx", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Backspace at the start of B1",
      () => clickEndOf(app, "B1"),
      [HOME, BACKSPACE, "y"],
      [
        ["A1\nxy", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Delete at the end of B1",
      () => clickEndOf(app, "B1"),
      [DELETE, "z"],
      [
        ["A1\nxy", "B1"],
        ["zA2", "B2"],
      ],
    ],
    [
      "Backspace at the start of A2",
      () => clickEndOf(app, "zA2"),
      [HOME, BACKSPACE, BACKSPACE],
      [
        ["A1\nxy", "B"],
        ["zA2", "B2"],
      ],
    ],
    [
      "Delete at the end of the paragraph before",
      () => clickEndOf(app, "before"),
      [DELETE, DELETE],
      [
        ["1\nxy", "B"],
        ["zA2", "B2"],
      ],
    ],
    [
      "Backspace at the start of the paragraph after",
      () => clickEndOf(app, "after"),
      [HOME, BACKSPACE, BACKSPACE],
      [
        ["1\nxy", "B"],
        ["zA2", "B"],
      ],
    ],
    [
      "Enter twice in B2",
      () => clickEndOf(app, "B"),
      [ENTER, ENTER],
      [
        ["1\nxy", "B"],
        ["zA2", "B\n\n"],
      ],
    ],
  ];
  for (const [what, place, keys, expected] of steps) {
    await place();
    await sleep(300); // the editor takes the click's caret over
    // A key at a time, each once the page's caret shows where the editor put
    // it: how soon a step over a cell's edge is drawn is not what this walk is about.
    for (const key of keys) {
      await play(key);
      await app.waitFor(
        `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]); const s = window.getSelection();
         if (!e.selection || !s.anchorNode) return true;
         const r = h.ReactEditor.toSlateRange(e, s, { exactMatch: false, suppressThrow: true });
         return !!r && JSON.stringify(r) === JSON.stringify(e.selection);`,
        5000,
        file,
      );
    }
    const now = await children(file);
    assert.deepEqual(rowShape(now), [[2, 2]], `${what}: ${JSON.stringify(now)}`);
    assert.deepEqual(cellTexts(now), [expected], what);
    assert.deepEqual(
      [now[0], now[2]].map((n) => strip([n])[0]),
      [p("before"), p("after")],
      `${what}: the blocks around`,
    );
  }
  const saved = await waitForSaved(file, await children(file));
  assert.deepEqual(rowShape(saved), [[2, 2]]);
  // The break shows as one: the first cell's text stands on two lines.
  const lines = await app.execute(`
    const cell = document.querySelector('[data-testid="editable"] td');
    const range = document.createRange();
    range.selectNodeContents(cell.querySelector("[data-slate-string]"));
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;`);
  assert.equal(lines, 2);
  await app.screenshot("editor-table-line-break");
});

test("Enter on an empty list item leaves the list; in a nested list it moves one level out", async () => {
  const li = (...kids) => block("li", ...kids);
  const cases = [
    {
      name: "a flat list",
      start: [block("ul", li(leaf("one")), li(leaf("two")))],
      at: "two",
      keys: [ENTER, ENTER, "after"],
      expect: [block("ul", li(leaf("one")), li(leaf("two"))), p("after")],
    },
    {
      name: "a numbered list, from the middle",
      start: [block("ol", li(leaf("one")), li(leaf("two")))],
      at: "one",
      keys: [ENTER, ENTER, "between"],
      expect: [block("ol", li(leaf("one"))), p("between"), block("ol", li(leaf("two")))],
    },
    {
      name: "a nested list",
      start: [block("ul", li(p("outer"), block("ul", li(leaf("inner")))))],
      at: "inner",
      keys: [ENTER, ENTER, "next"],
      expect: [block("ul", li(p("outer"), block("ul", li(leaf("inner")))), li(leaf("next")))],
    },
  ];
  for (const [i, c] of cases.entries()) {
    const file = writeDoc(`list-enter-${i}.json`, c.start);
    await openDoc(file);
    await clickEndOf(app, c.at);
    await play(...c.keys);
    assert.deepEqual(await children(file), c.expect, c.name);
    await waitForSaved(file, c.expect);
  }
});

// ------------------------------------------------------------- the page at 800x600

async function windowSize(width, height) {
  execFileSync("xdotool", ["windowsize", app.windowId(), String(width), String(height)]);
  await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height};`, 10000);
}

/** Goes to a route of the interface as a link of the page does. */
async function route(path) {
  await app.execute(
    `window.history.pushState({ usr: null, key: "layout" + Date.now(), idx: window.history.length }, "", arguments[0]);
     window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));`,
    path,
  );
  await sleep(400);
}

/** What a writer would see amiss on the page as it is now. */
const pageFaults = () =>
  app.execute(`
    const faults = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth + 1) faults.push("the page scrolls sideways: " + root.scrollWidth);
    const lang = document.documentElement.lang;
    // Every text of the page: Korean breaks between words, long words still wrap.
    for (const el of document.querySelectorAll("body *")) {
      if (![...el.childNodes].some((n) => n.nodeType === 3 && /[가-힣]/.test(n.textContent))) continue;
      const s = getComputedStyle(el);
      if (s.wordBreak !== "keep-all") faults.push("breaks inside Korean words: " + el.tagName + " " + el.textContent.slice(0, 20));
      if (s.overflowWrap === "normal") faults.push("long words overflow: " + el.tagName);
    }
    const bar = document.querySelector('[data-testid="command-buttons"]');
    if (bar) {
      const s = getComputedStyle(bar);
      if (s.backgroundColor !== getComputedStyle(document.body).backgroundColor) faults.push("toolbar background " + s.backgroundColor);
      // Between two controls the toolbar is what shows, not the text under it.
      const [a, b] = [...bar.querySelectorAll("button")].map((x) => x.getBoundingClientRect());
      // Beside the last control, in the same row, neither.
      const last = [...bar.querySelectorAll("button")].at(-1).getBoundingClientRect();
      const edge = document.querySelector('[data-testid="editable"]')?.getBoundingClientRect().right ?? 0;
      const beside = last.right + 24 < edge ? [[last.right + 24, last.top + last.height / 2]] : [];
      for (const [x, y] of beside) {
        const hit = document.elementFromPoint(x, y);
        if (hit?.closest('[data-testid="editable"]')) faults.push("text beside the toolbar at " + [x, y]);
      }
      for (const [x, y] of [[(a.right + b.left) / 2, a.top + a.height / 2]]) {
        const hit = document.elementFromPoint(x, y);
        if (!hit || !(bar === hit || bar.contains(hit))) faults.push("under the toolbar at " + [x, y] + ": " + hit?.tagName + "." + hit?.className);
      }
    }
    // The shown prompt keeps clear of the badges beside and below it.
    const prompt = document.querySelector('[data-testid="selection-input"].active input');
    for (const badge of prompt ? document.querySelectorAll('[data-slot="badge"]') : []) {
      const p = prompt.getBoundingClientRect();
      const q = badge.getBoundingClientRect();
      const gapX = Math.max(q.left - p.right, p.left - q.right);
      const gapY = Math.max(q.top - p.bottom, p.top - q.bottom);
      if (Math.max(gapX, gapY) < 4) faults.push("the prompt touches a badge: " + JSON.stringify({ gapX, gapY, p, q }));
    }
    return { faults, lang, scrollY: window.scrollY };
  `);

test("every page reads well at 800x600 in English and Korean, scrolled and not", async () => {
  const long = (lang) =>
    lang === "en"
      ? "A writer keeps a workspace folder of documents and writes in the editor every single day of the week."
      : "작가는 문서가 담긴 작업 폴더를 두고 일주일 내내 날마다 편집기에서 글을 씁니다. 단순하고 편안한 경험으로 글을 이어 갑니다.";
  await windowSize(800, 600);
  try {
    for (const lang of ["en", "ko"]) {
      await app.execute(
        `return window.__ZORVI_TEST__.editor.i18n.changeLanguage(arguments[0]).then(() => null);`,
        lang,
      );
      const doc = writeDoc(`layout-${lang}.json`, [
        block("h1", leaf(lang === "en" ? "A long day" : "긴 하루")),
        ...Array.from({ length: 8 }, () => p(long(lang))),
        p("*".repeat(240)),
        p(long(lang)),
      ]);
      const pages = ["/", "/auth", "/auth/reset_password", "/settings", "/workspace", "/no_current_file", "editor"];
      for (const page of pages) {
        // Opened as the file tree opens it: the caret placed by no one.
        if (page === "editor") await openDocAsIs(app, doc);
        else await route(page);
        const name = page === "editor" ? "editor" : page.slice(1).replaceAll("/", "-") || "home";
        await app.screenshot(`layout-${name}-${lang}-top`);
        const top = await pageFaults();
        assert.equal(top.lang, lang);
        assert.equal(top.scrollY, 0, `${name} (${lang}) opens at its top`);
        assert.deepEqual(top.faults, [], `${name} (${lang})`);
        await app.execute(`window.scrollTo(0, document.scrollingElement.scrollHeight); return true;`);
        await sleep(200);
        await app.screenshot(`layout-${name}-${lang}-scrolled`);
        assert.deepEqual((await pageFaults()).faults, [], `${name} (${lang}), scrolled`);
      }
      // Scrolled down in the editor, with the prompt shown and a badge dragged up under the toolbar.
      await app.execute(
        `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
         h.ReactEditor.focus(e); h.Transforms.select(e, h.Editor.range(e, [3]));`,
        doc,
      );
      await app.execute(`window.scrollTo(0, 300); return true;`);
      await sleep(300);
      await app.screenshot(`layout-editor-${lang}-prompt`);
      assert.deepEqual((await pageFaults()).faults, [], `prompt (${lang})`);
      const label =
        lang === "en"
          ? "Short Paragraph"
          : await app.execute(`return document.querySelectorAll('[data-slot="badge"]')[2].textContent;`);
      const bar = await centre(app, '[data-testid="h2-button"]');
      const from = await badgeCentre(app, label);
      await mouse(
        app,
        [
          { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: "viewport", x: bar.x, y: bar.y + 40, duration: 200 },
          { type: "pointerMove", origin: "viewport", x: bar.x, y: bar.y, duration: 100 },
          { type: "pause", duration: 150 },
        ],
        { release: false },
      );
      const seen = await app.execute(
        `const b = document.querySelector('[data-testid="h2-button"]').getBoundingClientRect();
         const el = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
         return !!el.closest('[data-testid="command-buttons"]');`,
      );
      await app.screenshot(`layout-editor-${lang}-badge-under-toolbar`);
      // Back where it came from: dropped outside the text, it adds nothing.
      await mouse(app, [
        { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 100 },
        { type: "pointerUp", button: 0 },
      ]);
      assert.equal(seen, true, `a dragged badge passes under the toolbar (${lang})`);
    }
  } finally {
    await app.execute(`return window.__ZORVI_TEST__.editor.i18n.changeLanguage("en").then(() => null);`);
  }
});
