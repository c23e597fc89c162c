// The AI text actions in the real window against the suggestion stand-in:
// Ctrl+M and Ctrl+K in a document, the selection prompt's rewrite of the
// selection and of the whole document, the loading panel, failures, in
// English and Korean.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  CTRL,
  ENTER,
  RATE_LIMIT_TOASTS,
  answer,
  caretToEnd as caretToEndOf,
  clearToasts,
  editorChildren,
  hasContainer,
  md,
  openDoc as openDocument,
  p,
  setLanguage as setLanguageOf,
  sleep,
  strip,
  suggestionSession,
  texts,
  waitForEditor,
  waitForSaved,
} from "./ui-helpers.mjs";

const TOKEN = "e2e-text-token-31f0";
const MESSAGES_PATH = "/api/v1/suggestions/server_sent_events/messages/";
// No flow may hang the run.
const LIMIT = { timeout: 600000 };

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai"],
  ready: (session) => ({ app } = session),
});

const setLanguage = (language) => setLanguageOf(app, language);
const openDoc = (file) => openDocument(app, file);
const caretToEnd = (file) => caretToEndOf(app, file);
const children = (file) => editorChildren(app, file);
const editorId = (file) => app.execute(`return window.__ZORVI_TEST__.editor.editorOf(arguments[0]).id;`, file);
const panel = () =>
  app.execute(
    `const el = document.querySelector('[data-testid="response-loading-panel"]');
     return el && { className: el.className, text: el.querySelector('[data-testid="response-loading-text"]').textContent };`,
  );
const listenerCount = (channel) => app.execute(`return window.__ZORVI_TEST__.ai.listenerCount(arguments[0]);`, channel);
const waitForDoc = (file, predicate, what, timeoutMs) => waitForEditor(app, file, predicate, what, timeoutMs);

for (const language of ["en", "ko"]) {
  test(
    `Ctrl+M streams heading, paragraph and list before the prompt, and the panel follows (${language})`,
    LIMIT,
    async () => {
      await setLanguage(language);
      const prompt = language === "en" ? "Write about cats" : "고양이에 대해 써줘";
      const file = writeDoc([p("intro"), p(prompt)]);
      await openDoc(file);
      await caretToEnd(file);
      const heading = language === "en" ? "Cats" : "고양이";
      await control("/__control/scripts", {
        default: answer([`# ${heading}\n`, "Cats are ", "independent.\n", "- purr\n- nap\n", "The end"]),
      });
      await app.keys([CTRL, "m"]);
      const done = await waitForDoc(
        file,
        (nodes) => !hasContainer(nodes) && texts(nodes).includes("The end"),
        "the answer",
      );
      assert.deepEqual(strip(done), [
        p("intro"),
        { type: "h1", children: [{ text: heading }] },
        p("Cats are independent."),
        {
          type: "ul",
          children: [
            { type: "li", children: [p("purr")] },
            { type: "li", children: [p("nap")] },
          ],
        },
        p("The end"),
        p(prompt),
      ]);
      const shown = await panel();
      assert.match(shown.className, /\bvisible\b/);
      assert.ok(shown.text.includes("independent."), shown.text);
      await app.screenshot(`ai-text-insert-${language}`);
      // The stand-in's request: the path with the model, the system prompt of
      // the interface language, the prompt last, the bearer token.
      const [request] = await control("/__control/requests");
      assert.equal(request.path, MESSAGES_PATH + "gpt-4.1-mini");
      const body = JSON.parse(request.body);
      assert.equal(body.model, "gpt-4.1-mini");
      assert.equal(body.tools, null);
      const systemPrompt = await app.execute(`return window.__ZORVI_TEST__.ai.writingPrompt();`);
      assert.deepEqual(body.messages[0], { role: "system", content: systemPrompt });
      assert.equal(/[가-힣]/.test(systemPrompt), language === "ko");
      assert.deepEqual(body.messages.at(-1), { content: prompt, role: "user" });
      assert.deepEqual(
        request.rawHeaders.filter(([name]) => name === "authorization"),
        [["authorization", `Bearer ${TOKEN}`]],
      );
      await waitForSaved(file, done);
      assert.equal(await listenerCount(`slate-inline-insert-events:${await editorId(file)}`), 0);
      // Hidden 5 s after the end.
      await app.waitFor(
        `return document.querySelector('[data-testid="response-loading-panel"]').className.includes("hidden");`,
        8000,
      );
    },
  );
}

test("Ctrl+M refused with 429 shows the rate-limit toast in both languages", LIMIT, async () => {
  for (const [language, text] of RATE_LIMIT_TOASTS) {
    await clearToasts(app);
    await setLanguage(language);
    await control("/__control/scripts", { default: { status: 429, body: "slow down" } });
    const file = writeDoc([p("a prompt")]);
    await openDoc(file);
    await caretToEnd(file);
    await app.keys([CTRL, "m"]);
    await app.waitFor(
      `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]));`,
      8000,
      text,
    );
    const nodes = await waitForDoc(file, (n) => !hasContainer(n), "container removed");
    // No empty paragraph is left where the answer was to go.
    assert.deepEqual(texts(nodes), ["a prompt"]);
    await app.screenshot(`ai-text-429-${language}`);
  }
  await setLanguage("en");
});

test("a whole-document rewrite refused with 429 leaves the file's bytes unchanged", LIMIT, async () => {
  await control("/__control/scripts", { default: { status: 429 } });
  const file = writeDoc([p("first"), p("second")]);
  const bytes = readFileSync(file);
  await openDoc(file);
  await selectAllAndPrompt(file, "make it shorter");
  await app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("Too many requests"));`,
    8000,
  );
  await sleep(1600);
  assert.deepEqual(readFileSync(file), bytes);
  assert.deepEqual(texts(await children(file)), ["first", "second"]);
});

test("a stream cut before its end leaves no container and no listener", LIMIT, async () => {
  await control("/__control/scripts", { default: answer(["Half a line\n", "and more"], { stop: false }) });
  const file = writeDoc([p("go on")]);
  await openDoc(file);
  await caretToEnd(file);
  await app.keys([CTRL, "m"]);
  const nodes = await waitForDoc(
    file,
    (n) => texts(n).includes("and more") && !hasContainer(n),
    "cut stream cleaned up",
  );
  assert.deepEqual(texts(nodes), ["Half a line", "and more", "go on"]);
  const channel = `slate-inline-insert-events:${await editorId(file)}`;
  await app.waitFor(`return window.__ZORVI_TEST__.ai.listenerCount(arguments[0]) === 0;`, 5000, channel);
  assert.equal(await app.execute(`return window.__ZORVI_TEST__.ai.isStreamRunning(arguments[0]);`, channel), false);
  // Nothing is left spinning.
  await app.waitFor(`return !window.__ZORVI_TEST__.ai.loadingState().is_loading;`, 5000);
});

test("a second Ctrl+M while one streams is refused with a toast", LIMIT, async () => {
  await control("/__control/scripts", {
    default: {
      status: 200,
      steps: [
        { records: [{ type: "message_start" }, md("slow ")] },
        { hold: true },
        { records: [md("answer\n"), { type: "message_stop" }] },
      ],
    },
  });
  const file = writeDoc([p("first prompt")]);
  await openDoc(file);
  await caretToEnd(file);
  await app.keys([CTRL, "m"]);
  await waitForDoc(file, (n) => texts(n).includes("slow "), "first stream running");
  await caretToEnd(file);
  await app.keys([CTRL, "m"]);
  await app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("already in progress"));`,
    5000,
  );
  await control("/__control/release", {});
  const nodes = await waitForDoc(
    file,
    (n) => !hasContainer(n) && texts(n).includes("slow answer"),
    "first stream done",
  );
  assert.equal((await control("/__control/requests")).length, 1);
  assert.deepEqual(texts(nodes), ["slow answer", "", "first prompt"]);
});

test("Ctrl+K lines expire after the configured time unless the cursor rests in them", LIMIT, async () => {
  await app.execute(`window.__ZORVI_TEST__.ai.setBombsSpeed("FAST");`);
  await control("/__control/scripts", { default: answer(["Keep me\n", "Let me go\n"]) });
  const file = writeDoc([p("bombs prompt")]);
  await openDoc(file);
  await caretToEnd(file);
  await app.keys([CTRL, "k"]);
  const streamed = await waitForDoc(file, (n) => !hasContainer(n) && texts(n).includes("Let me go"), "bombs");
  assert.ok(
    streamed[0].expires_in > Date.now() + 5000 && streamed[0].expires_in <= Date.now() + 10000,
    JSON.stringify(streamed[0]),
  );
  assert.equal(typeof streamed[1].expires_in, "number");
  // The cursor rests in the first line: it stays.
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, h.Editor.start(e, [0]));`,
    file,
  );
  const after = await waitForDoc(file, (n) => !texts(n).includes("Let me go"), "the other line expired", 20000);
  assert.deepEqual(
    texts(after).filter((t) => t !== ""),
    ["Keep me", "bombs prompt"],
  );
  assert.equal(after[0].expires_in, undefined);
  await app.execute(`window.__ZORVI_TEST__.ai.setBombsSpeed("NORMAL");`);
});

async function selectAllAndPrompt(file, instruction, range) {
  await app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e);
     h.Transforms.select(e, arguments[1] || h.Editor.range(e, []));`,
    file,
    range ?? null,
  );
  await app.waitFor(
    `return document.querySelector('[data-testid="selection-input"]').className.includes("active");`,
    5000,
  );
  // Focused from the page: the loading panel of an earlier answer may still
  // lie over the input for its last seconds.
  await app.execute(`document.querySelector('[data-testid="selection-input"] input').focus();`);
  await app.keys([instruction, ENTER]);
}

for (const language of ["en", "ko"]) {
  test(`the selection prompt rewrites the selection (${language})`, LIMIT, async () => {
    await setLanguage(language);
    await control("/__control/scripts", { default: answer(["gentle\n", " and warm"]) });
    const file = writeDoc([p("intro"), p("Hello cruel world"), p("outro")]);
    await openDoc(file);
    await selectAllAndPrompt(file, language === "en" ? "kinder" : "더 친절하게", {
      anchor: { path: [1, 0], offset: 6 },
      focus: { path: [1, 0], offset: 11 },
    });
    const nodes = await waitForDoc(file, (n) => texts(n).join("").includes("gentle and warm"), "selection rewritten");
    assert.deepEqual(
      nodes.map((n) => texts([n]).join("")),
      ["intro", "Hello gentle and warm world", "outro"],
    );
    const [request] = await control("/__control/requests");
    const body = JSON.parse(request.body);
    assert.equal(body.messages.at(-2).content, "intro\n\nHello ***** world\n\noutro\n\n");
    assert.ok(body.messages[0].content.includes("cruel"));
    await app.screenshot(`ai-text-selection-${language}`);
    await sleep(1600);
    const saved = readFileSync(file, "utf8");
    assert.ok(!saved.includes("masked"), saved);
  });

  test(`the selection prompt rewrites the whole document (${language})`, LIMIT, async () => {
    await setLanguage(language);
    const heading = language === "en" ? "New title" : "새 제목";
    await control("/__control/scripts", { default: answer([`# ${heading}\n`, "New body\n"]) });
    const file = writeDoc([p("old one"), p("old two")]);
    await openDoc(file);
    await selectAllAndPrompt(file, language === "en" ? "rewrite" : "다시 써줘");
    const nodes = await waitForDoc(
      file,
      (n) => texts(n).includes("New body") && !texts(n).includes("old two"),
      "document rewritten",
    );
    assert.deepEqual(strip(nodes), [{ type: "h1", children: [{ text: heading }] }, p("New body"), p("")]);
    const [request] = await control("/__control/requests");
    const body = JSON.parse(request.body);
    assert.equal(body.messages.at(-2).content, "old one\n\nold two\n\n");
    await waitForSaved(file, nodes);
    await app.screenshot(`ai-text-document-${language}`);
  });
}

test("a whole-document rewrite whose stream breaks puts the document back", LIMIT, async () => {
  await setLanguage("en");
  await control("/__control/scripts", {
    default: {
      status: 200,
      steps: [{ records: [{ type: "message_start" }, md("Half of the new\n")] }, { hold: true }, { close: true }],
    },
  });
  const file = writeDoc([p("keep one"), p("keep two")]);
  await openDoc(file);
  await selectAllAndPrompt(file, "rewrite");
  await waitForDoc(
    file,
    (n) => texts(n)[0] === "Half of the new" && !texts(n).includes("keep two"),
    "document emptied and rewriting",
  );
  await control("/__control/release", {});
  const nodes = await waitForDoc(file, (n) => texts(n).join("|") === "keep one|keep two", "document restored");
  await waitForSaved(file, nodes);
  assert.equal(await app.execute(`return window.__ZORVI_TEST__.ai.loadingState().is_loading;`), false);
});
