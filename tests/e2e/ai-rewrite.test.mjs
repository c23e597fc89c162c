// Node rewrite, badge content and the command menu in the real window
// against the suggestion stand-in: Ctrl+R on a paragraph, a badge dropped on
// the document, a rewrite preset in Korean, copy as Markdown.
import { test } from "node:test";
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { execFileSync } from "node:child_process";
import {
  CTRL,
  answer as streamOf,
  dragBadge,
  openDoc as openDocument,
  p,
  paragraphDropPoint,
  setLanguage as setLanguageOf,
  strip as stripKeys,
  suggestionSession,
  texts,
  toastShown as toastShownIn,
  waitForEditor,
  waitForSaved as waitForSavedFile,
} from "./ui-helpers.mjs";

const strip = (nodes) => stripKeys(nodes, IS_LOADING);
const waitForSaved = (file, nodes) => waitForSavedFile(file, nodes, IS_LOADING);
const toastShown = (text) => toastShownIn(app, text);

const TOKEN = "e2e-rewrite-token-7a2c";
const LIMIT = { timeout: 600000 };

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai"],
  docPrefix: "rewrite",
  ready: (session) => ({ app } = session),
});

const IS_LOADING = ["is_loading"];
const answer = (pieces) => streamOf(pieces, { delayMs: 100, withProgress: false });

const openDoc = (file) => openDocument(app, file);
const setLanguage = (language) => setLanguageOf(app, language);
const waitForDoc = (file, predicate, what, timeoutMs) => waitForEditor(app, file, predicate, what, timeoutMs);

for (const language of ["en", "ko"]) {
  test(`Ctrl+R rewrites the paragraph at the cursor and the file follows (${language})`, LIMIT, async () => {
    await setLanguage(language);
    const file = writeDoc([p("first"), p("teh cat sat"), p("last")]);
    await openDoc(file);
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.ReactEditor.focus(e); h.Transforms.select(e, { path: [1, 0], offset: 3 });`,
      file,
    );
    const fixed = language === "en" ? "The cat sat." : "고양이가 앉았다.";
    await control("/__control/scripts", { default: answer(["  ", fixed, "\n"]) });
    await app.keys([CTRL, "r"]);
    const done = await waitForDoc(file, (n) => texts(n).includes(fixed), "the rewritten paragraph");
    assert.deepEqual(strip(done), [p("first"), p(fixed), p("last")]);
    assert.equal(done[1].children[0].is_loading, false);
    const [request] = await control("/__control/requests");
    const body = JSON.parse(request.body);
    assert.equal(body.messages.length, 2);
    assert.equal(body.messages[0].role, "system");
    assert.deepEqual(body.messages[1], { role: "user", content: "teh cat sat" });
    await waitForSaved(file, done);
    await app.screenshot(`ai-rewrite-node-${language}`);
  });
}

test("a badge dropped on the document fills its new element", LIMIT, async () => {
  await setLanguage("en");
  const file = writeDoc([p("first"), p("second"), p("third")]);
  await openDoc(file);
  await control("/__control/scripts", { default: answer(["A short ", "generated paragraph."]) });
  await dragBadge(app, "Short Paragraph", await paragraphDropPoint(app, 2));
  const done = await waitForDoc(file, (n) => texts(n).includes("A short generated paragraph."), "the filled element");
  assert.deepEqual(strip(done), [p("first"), p("second"), p("A short generated paragraph."), p("third")]);
  const [request] = await control("/__control/requests");
  const body = JSON.parse(request.body);
  assert.equal(body.messages.length, 3);
  assert.match(body.messages[1].content, /second\n\n\*+\n\nthird/);
  assert.equal(body.messages[2].content, "Create a short paragraph");
  await waitForSaved(file, done);
});

test("a rewrite preset chosen in Korean sends the Korean instruction and rewrites the document", LIMIT, async () => {
  await setLanguage("ko");
  const file = writeDoc([p("old words")]);
  await openDoc(file);
  await control("/__control/scripts", { default: answer(["새 글입니다.\n"]) });
  await app.execute(`document.activeElement?.blur();`);
  await app.keys([CTRL, "p"]);
  await app.waitFor(`return !!document.querySelector('[data-testid="command-menu-list"]');`, 5000);
  await app.screenshot("ai-command-menu-ko");
  const instruction = await app.execute(
    `return window.__ZORVI_TEST__.editor.i18n.t("prompts.rewrite_naturally.instruction");`,
  );
  assert.match(instruction, /[가-힣]/);
  await app.click('[data-testid="prompts.rewrite_naturally.label"]');
  const done = await waitForDoc(file, (n) => texts(n).includes("새 글입니다."), "document rewritten");
  assert.equal(texts(done)[0], "새 글입니다.");
  const [request] = await control("/__control/requests");
  const body = JSON.parse(request.body);
  assert.equal(body.messages.at(-1).content, instruction);
  assert.equal(await app.execute(`return !!document.querySelector('[data-testid="command-menu-list"]');`), false);
  await setLanguage("en");
});

test("copy as Markdown shows its toast once the clipboard has the text", LIMIT, async () => {
  await setLanguage("en");
  const file = writeDoc([{ type: "h1", children: [{ text: "Title" }] }, p("Body")]);
  await openDoc(file);
  await app.keys([CTRL, "p"]);
  await app.waitFor(`return !!document.querySelector('[data-testid="command-menu-list"]');`, 5000);
  await app.screenshot("ai-command-menu-en");
  await app.click('[data-testid="copy-markdown-button"]');
  await toastShown("Copied to clipboard.");
  // Read back from the desktop clipboard by a separate program.
  const probe = join(dirname(app.bin), "tests", "native", "shell", "clipboard", "clipboard_probe");
  const got = execFileSync(probe, { encoding: "utf8", env: { ...process.env, NO_AT_BRIDGE: "1" } });
  assert.equal(got.trim(), "# Title\n\nBody");
});
