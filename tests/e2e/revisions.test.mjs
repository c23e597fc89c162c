// The document review in the real window against the suggestion stand-in:
// Ctrl+Shift+R on a document as written to disk (no uuids), the two proposals
// marked at their text, the popovers with the word diff and the question,
// accept written to the file on disk and reject leaving it, in English and
// Korean; and the failures a writer can meet, each with a translated toast.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import {
  CTRL,
  SHIFT,
  ESCAPE,
  RATE_LIMIT_TOASTS,
  caretToEnd,
  clearToasts,
  openDoc as openDocument,
  setLanguage as setLanguageOf,
  sleep,
  suggestionSession,
  toastShown,
  toastTexts,
} from "./ui-helpers.mjs";

const TOKEN = "e2e-revisions-token-7a2c";
const LIMIT = { timeout: 600000 };
// Longer than the autosave's pause, so a save that was going to come has come.
const SAVE_WINDOW_MS = 2500;

let app;
const { control, writeDoc: writeNodes } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai", "workspace"],
  // Accepting a replacement edits documents of the workspace folder only.
  workspace: true,
  docPrefix: "review",
  ready: async (session) => {
    ({ app } = session);
    await resizeWindow(800, 600);
  },
});

/** One tool call of the service; `args` an object, or a text sent as it is. */
const call = (function_id, function_name, args) => ({
  type: "function_call",
  function_id,
  function_name,
  function_arguments: typeof args === "string" ? args : JSON.stringify(args),
});

/** The service answers the next review with these records, then "message_stop". */
const scriptReview = (records) =>
  control("/__control/scripts", {
    default: {
      status: 200,
      steps: [
        { records: [{ type: "message_start" }] },
        ...records.flatMap((record) => [{ delay: 100 }, { records: [record] }]),
        { records: [{ type: "message_stop" }] },
      ],
    },
  });

const setLanguage = (language) => setLanguageOf(app, language);

/** Writes a document of paragraphs, as another program would: no uuids. */
const writeDoc = (texts) => writeNodes(texts.map((text) => ({ type: "p", children: [{ text }] })));

const openDoc = (file) => openDocument(app, file);

/** The uuids of the open document's top-level blocks, as the editor holds them. */
const blockIds = (file) =>
  app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children.map((n) => n.uuid);`, file);

/** Ctrl+Shift+R with the cursor at the end of the document. */
async function startReview(file) {
  await caretToEnd(app, file);
  await app.keys([CTRL, SHIFT, "r"]);
}

/** How many revision triggers each block shows, by block uuid. */
const triggersPerBlock = (ids) =>
  app.execute(
    `return arguments[0].map((id) => document.querySelectorAll('[data-uuid="' + id + '"] [data-slot="popover-trigger"]').length);`,
    ids,
  );

async function waitForTriggers(ids, expected, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  let seen;
  while (Date.now() < until) {
    seen = await triggersPerBlock(ids);
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    await sleep(100);
  }
  assert.fail(`revision triggers per block: ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`);
}

async function openPopover(blockId) {
  await app.execute(
    `document.querySelector('[data-uuid="' + arguments[0] + '"] [data-slot="popover-trigger"]').click();`,
    blockId,
  );
  await app.waitFor(`return !!document.querySelector('[data-slot="popover-content"]');`, 5000);
}
async function closePopover() {
  await app.keys([ESCAPE]);
  await app.waitFor(`return !document.querySelector('[data-slot="popover-content"]');`, 5000);
}
const popoverText = () =>
  app.execute(`const el = document.querySelector('[data-slot="popover-content"]'); return el && el.textContent;`);
const diffParts = () =>
  app.execute(
    `return [...document.querySelectorAll('[data-slot="popover-content"] [data-diff]')].map((el) => [el.dataset.diff, el.textContent]);`,
  );
const clickIcon = (name) =>
  app.execute(
    `document.querySelector('[data-slot="popover-content"] .lucide-' + arguments[0]).dispatchEvent(new MouseEvent("click", { bubbles: true }));`,
    name,
  );

const toasts = () => toastTexts(app);
const waitForToast = (text) => toastShown(app, text);

const onDisk = (file) => JSON.parse(readFileSync(file, "utf8"));
const textOf = (nodes, uuid) =>
  nodes
    .find((n) => n.uuid === uuid)
    ?.children.map((c) => c.text)
    .join("");

async function resizeWindow(width, height) {
  execFileSync("xdotool", ["windowsize", app.windowId(), String(width), String(height)]);
  await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height};`, 10000);
}

// The toasts dismissed before the test have left the screen.
beforeEach(() => sleep(600));

for (const [language, decision, question, comment] of [
  ["en", "accept", "When exactly does it start?", "More polite"],
  ["ko", "reject", "정확히 언제 시작하나요?", "더 공손하게"],
]) {
  test(`Ctrl+Shift+R marks a replacement and a question; ${decision} (${language})`, LIMIT, async () => {
    await setLanguage(language);
    const file = writeDoc(["감사합니다", "The plan starts soon."]);
    const written = readFileSync(file, "utf8");
    await openDoc(file);
    // Opening gives the blocks their uuids in memory and writes nothing.
    const [n1, n2] = await blockIds(file);
    assert.ok(n1 && n2 && n1 !== n2, `blocks without uuids: ${n1}, ${n2}`);
    await sleep(SAVE_WINDOW_MS);
    assert.equal(readFileSync(file, "utf8"), written);

    await scriptReview([
      call("rev-1", "replace_text", { node_id: n1, text: "감사드립니다", comment }),
      call("rev-2", "add_question", { node_id: n2, question }),
    ]);
    await startReview(file);
    // One trigger per block, without reopening the document; the cursor's
    // hint at the end of the second block draws no trigger of its own.
    await waitForTriggers([n1, n2], [1, 1]);

    const [request] = await control("/__control/requests");
    const body = JSON.parse(request.body);
    assert.deepEqual(
      body.tools.map((t) => t.name ?? t.function?.name),
      ["replace_text", "add_question", "remove_text", "add_content"],
    );
    assert.equal(body.messages.length, 2);
    assert.deepEqual(
      JSON.parse(body.messages[1].content).map((n) => n.uuid),
      [n1, n2],
    );

    // The replacement: the diff marks only the changed syllables, with the reason.
    await openPopover(n1);
    assert.deepEqual(await diffParts(), [
      ["common", "감사"],
      ["removed", "합"],
      ["added", "드립"],
      ["common", "니다"],
    ]);
    assert.ok((await popoverText()).includes(comment));
    await app.screenshot(`revisions-replace-${language}`);
    await closePopover();

    await openPopover(n2);
    assert.equal(await popoverText(), question);
    await app.screenshot(`revisions-question-${language}`);
    await closePopover();

    await openPopover(n1);
    await clickIcon(decision === "accept" ? "check" : "x");
    await waitForTriggers([n1, n2], [0, 1], 5000);
    if (decision === "accept") {
      const until = Date.now() + 8000;
      while (!readFileSync(file, "utf8").includes("감사드립니다")) {
        if (Date.now() > until) assert.fail(`not saved: ${readFileSync(file, "utf8")}`);
        await sleep(200);
      }
      const saved = onDisk(file);
      assert.equal(textOf(saved, n1), "감사드립니다");
      assert.equal(textOf(saved, n2), "The plan starts soon.");
      assert.equal(saved.length, 2);
    } else {
      await sleep(SAVE_WINDOW_MS);
      assert.equal(readFileSync(file, "utf8"), written);
      const shown = await app.execute(
        `return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children.map((n) => n.children[0].text);`,
        file,
      );
      assert.deepEqual(shown, ["감사합니다", "The plan starts soon."]);
    }
    assert.deepEqual(await toasts(), []);
  });
}

test(
  "unreadable arguments next to the end of the review show a translated toast and keep the good ones",
  LIMIT,
  async () => {
    for (const [language, text] of [
      ["en", "A suggestion of the review could not be read."],
      ["ko", "검토 제안 하나를 읽을 수 없습니다."],
    ]) {
      await clearToasts(app);
      await setLanguage(language);
      await control("/__control/reset", {});
      const file = writeDoc(["First block", "Second block"]);
      await openDoc(file);
      const [n1, n2] = await blockIds(file);
      // The bad call and "message_stop" come in one write, so in one batch.
      await control("/__control/scripts", {
        default: {
          status: 200,
          steps: [
            { records: [{ type: "message_start" }, call("ok-1", "add_question", { node_id: n1, question: "Why?" })] },
            { delay: 400 },
            { records: [call("bad-1", "replace_text", "{not json"), { type: "message_stop" }] },
          ],
        },
      });
      await startReview(file);
      await waitForToast(text);
      await waitForTriggers([n1, n2], [1, 0]);
      // The run has ended: a second review may start at once.
      await scriptReview([call("ok-2", "add_question", { node_id: n2, question: "And this?" })]);
      await startReview(file);
      await waitForTriggers([n1, n2], [1, 1]);
      await app.screenshot(`revisions-bad-arguments-${language}`);
    }
  },
);

test("a review refused with 429 shows the rate-limit toast and marks nothing", LIMIT, async () => {
  for (const [language, text] of RATE_LIMIT_TOASTS) {
    await clearToasts(app);
    await setLanguage(language);
    await control("/__control/scripts", { default: { status: 429, body: "slow down" } });
    const file = writeDoc(["Nothing to see"]);
    const written = readFileSync(file, "utf8");
    await openDoc(file);
    const ids = await blockIds(file);
    await startReview(file);
    await waitForToast(text);
    await sleep(SAVE_WINDOW_MS);
    assert.deepEqual(await triggersPerBlock(ids), [0]);
    assert.equal(readFileSync(file, "utf8"), written);
    await app.screenshot(`revisions-429-${language}`);
  }
});

test("accepting a replacement whose text was deleted shows a translated toast and changes nothing", LIMIT, async () => {
  for (const [language, text] of [
    [
      "en",
      "The suggested change could not be applied: The text this suggestion was made for is no longer in the document.",
    ],
    ["ko", "제안된 수정을 적용하지 못했습니다: 이 제안이 가리키던 텍스트가 더 이상 문서에 없습니다."],
  ]) {
    await clearToasts(app);
    await setLanguage(language);
    await control("/__control/reset", {});
    const file = writeDoc(["Old wording here", "Stays as it is"]);
    await openDoc(file);
    const [n1, n2] = await blockIds(file);
    await scriptReview([call(`gone-${language}`, "replace_text", { node_id: n1, text: "New wording", comment: "c" })]);
    await startReview(file);
    await waitForTriggers([n1, n2], [1, 0]);
    await openPopover(n1);
    // The replacement is applied once the document's editor is at hand, a
    // moment after the click; the block goes in that moment.
    const accepted = await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       document.querySelector('[data-slot="popover-content"] .lucide-check')
         .dispatchEvent(new MouseEvent("click", { bubbles: true }));
       h.Transforms.removeNodes(e, { at: [0] });
       return true;`,
      file,
    );
    assert.equal(accepted, true);
    await waitForToast(text);
    const shown = await app.execute(
      `return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).children.map((n) => n.children.map((c) => c.text).join(""));`,
      file,
    );
    assert.deepEqual(shown, ["Stays as it is"]);
    await app.screenshot(`revisions-accept-gone-${language}`);
  }
});
