// The editor page in the real window: typing, formatting shortcuts, Korean
// composition, autosave, switching documents, dragging a content badge, and
// screenshots of every element type in both languages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { caretToEnd as caretToEndOf, dragBadge, paragraphDropPoint } from "./ui-helpers.mjs";

const CTRL = "\uE009";
const SHIFT = "\uE008";
const ENTER = "\uE007";
const BACKSPACE = "\uE003";
const TAB = "\uE004";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A shortcut runs 600 ms after its key; give the page a little more.
const AFTER_SHORTCUT_MS = 900;
// The autosave writes 1000 ms after the last change.
const AFTER_AUTOSAVE_MS = 1600;

let app;
let ws;

const p = (text, extra = {}) => ({ type: "p", ...extra, children: [{ text }] });

function writeDoc(name, nodes) {
  const file = join(ws, name);
  writeFileSync(file, JSON.stringify(nodes));
  return file;
}

const readDoc = (file) => JSON.parse(readFileSync(file, "utf8"));
const texts = (nodes) => nodes.map((n) => ("children" in n ? texts(n.children) : n.text)).flat();

/** Opens the document and waits for its editable; the caret goes to the end of the document. */
async function openDoc(file) {
  await app.execute(`window.__ZORVI_TEST__.editor.open(arguments[0]);`, file);
  await app.waitFor(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     return !!e && !!document.querySelector('[data-testid="editable"]') && h.ReactEditor.isFocused !== undefined;`,
    10000,
    file,
  );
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
  await app.keys([CTRL, "z"]);
  const undone = texts(await children(file)).join("|");
  assert.notEqual(undone, "Hello world|second", "undo changed nothing");
  await app.keys([CTRL, SHIFT, "z"]);
  assert.deepEqual(await children(file), [p("Hello world"), p("second")]);
  await sleep(AFTER_AUTOSAVE_MS);
  const saved = readDoc(file);
  assert.deepEqual(texts(saved), ["Hello world", "second"]);
  assert.deepEqual(saved, await app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children;`, file));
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
  const after = await children(file);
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

test("Ctrl+R and Ctrl+Shift+R do not reload the page and report nothing", async () => {
  const file = writeDoc("reload.json", [p("keep me")]);
  await openDoc(file);
  await app.execute(`window.__notReloaded = true;`);
  await app.keys([CTRL, "r"]);
  await app.keys([CTRL, SHIFT, "r"]);
  await sleep(AFTER_SHORTCUT_MS + 500);
  assert.equal(await app.execute(`return window.__notReloaded === true;`), true);
  assert.deepEqual(await children(file), [p("keep me")]);
  assert.equal(await app.execute(`return document.querySelectorAll("[data-sonner-toast]").length;`), 0);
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
  assert.deepEqual(after.map((n) => n.type), ["p", "p", "p", "p"], JSON.stringify(after));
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
        ? { h: "Heading", p: "A paragraph with ", b: "bold", i: "italic", li: "List item", cell: "Cell", x: "Expiring text", d: "Other block" }
        : { h: "제목", p: "문단에는 ", b: "굵게", i: "기울임", li: "목록 항목", cell: "칸", x: "사라지는 글", d: "다른 블록" };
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
    const tip = await app.waitFor(`return document.querySelector('[data-testid="editable"] [contenteditable="false"].select-none')?.textContent;`);
    assert.ok(lang === "en" ? /[A-Za-z]/.test(tip) : /[가-힣]/.test(tip), tip);
    const shot = await app.screenshot(`editor-all-elements-${lang}`);
    assert.ok(readFileSync(shot).length > 1000);
  }
  await app.execute(`return window.__ZORVI_TEST__.editor.i18n.changeLanguage("en");`);
});
