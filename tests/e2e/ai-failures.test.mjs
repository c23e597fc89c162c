// Every AI action against every failure of the suggestion service, in the real
// window: one toast per request, in the interface language, and nothing left
// behind (no container, empty paragraph, placeholder, pulsing leaf, spinner,
// loading panel), in the editor and in the file.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  CTRL,
  ENTER,
  SHIFT,
  answer,
  caretToEnd,
  clearToasts,
  dragBadge,
  editorChildren,
  openDoc,
  p,
  paragraphDropPoint,
  setLanguage,
  sleep,
  strip,
  suggestionSession,
  toastShown,
  watchToasts,
  watchedToasts,
} from "./ui-helpers.mjs";

const TOKEN = "e2e-failures-token-c81d";
const LIMIT = { timeout: 600000 };
// The autosave runs one second after the last change.
const SAVE_SETTLE_MS = 2500;

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai", "chat"],
  docPrefix: "failure",
  ready: (session) => ({ app } = session),
});

const ORIGINAL = [p("intro"), p("Write about cats"), p("outro")];
const KEYS = ["uuid", "is_loading", "expires_in"];
const INSERTIONS = new Set(["Ctrl+M", "Ctrl+K"]);

const select = (file, range) =>
  app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, arguments[1]);`,
    file,
    range,
  );
const at = (path, offset) => ({ anchor: { path, offset }, focus: { path, offset } });

/** How each action is started on the open document `file`. */
const ACTIONS = {
  "Ctrl+M": async (file) => {
    await select(file, at([1, 0], 16));
    await app.keys([CTRL, "m"]);
  },
  "Ctrl+K": async (file) => {
    await select(file, at([1, 0], 16));
    await app.keys([CTRL, "k"]);
  },
  "the selection prompt": async (file) => {
    await select(file, { anchor: { path: [1, 0], offset: 12 }, focus: { path: [1, 0], offset: 16 } });
    await app.waitFor(
      `return document.querySelector('[data-testid="selection-input"]').className.includes("active");`,
      5000,
    );
    await app.execute(`document.querySelector('[data-testid="selection-input"] input').focus();`);
    await app.keys(["kinder", ENTER]);
  },
  "a Ctrl+P preset": async () => {
    await app.execute(`document.activeElement?.blur();`);
    await app.keys([CTRL, "p"]);
    await app.waitFor(`return !!document.querySelector('[data-testid="command-menu-list"]');`, 5000);
    await app.click('[data-testid="prompts.rewrite_naturally.label"]');
  },
  "Ctrl+R": async (file) => {
    await select(file, at([1, 0], 3));
    await app.keys([CTRL, "r"]);
  },
  "Ctrl+Shift+R": async (file) => {
    await caretToEnd(app, file);
    await app.keys([CTRL, SHIFT, "r"]);
  },
  "a dropped badge": async () => {
    const label = await app.execute(
      `return window.__ZORVI_TEST__.editor.i18n.t("content_badges.paragraph_short.label");`,
    );
    await dragBadge(app, label, await paragraphDropPoint(app, 2));
  },
  "the agent chat": async () => {
    await app.keys([CTRL, "l"]);
    await app.waitFor(`return !!document.querySelector('[data-testid="chat-input"]');`, 5000);
    await sleep(800); // the sheet slides in
    await app.click('[data-testid="chat-input"]');
    await app.keys(["make an outline", ENTER]);
  },
};

const status = (code) => ({ status: code, headers: { "content-type": "application/json" }, body: '{"error":"no"}' });

/** Each failure: how it is brought about, and what the toast says in English. */
const FAILURES = {
  "no session": { token: "", reason: "you are not signed in" },
  401: { script: status(401), reason: "the session was refused, please sign in again" },
  429: { script: status(429), toast: "Too many requests, please try again later or upgrade your plan." },
  500: { script: status(500), reason: "the AI service failed (500 Internal Server Error)" },
  502: { script: status(502), reason: "the AI service cannot be reached" },
  "a cut stream": {
    script: answer(["# Half an answer\n"], { stop: false, delayMs: 100 }),
    reason: "the answer broke off before its end",
    // An insertion keeps the lines that came, and no empty block after them.
    kept: [p("intro"), { type: "h1", children: [{ text: "Half an answer" }] }, p("Write about cats"), p("outro")],
  },
};

const expectedToast = (action, failure) =>
  failure.toast ??
  (action === "the agent chat" ? "The message could not be sent: " : "The AI request failed: ") + failure.reason;

/** Whatever an AI action may leave on screen while it works. */
const leftovers = () =>
  app.execute(`
    const panel = document.querySelector('[data-testid="response-loading-panel"]');
    return {
      pulsing: document.querySelectorAll('[data-testid="leaf"].loading').length,
      spinners: [...document.querySelectorAll('.animate-spin')].filter((e) => !e.closest('.response-loading-container.hidden')).length,
      triggers: document.querySelectorAll('[data-testid="editable"] [data-slot="popover-trigger"]').length,
      loading: window.__ZORVI_TEST__.ai.loadingState().is_loading,
      panel: panel ? panel.classList.contains("visible") : false,
    };`);

async function runCase(actionName, failureName, language, expected, shot = null) {
  const failure = FAILURES[failureName];
  await setLanguage(app, language);
  await clearToasts(app);
  await watchToasts(app);
  const file = writeDoc(ORIGINAL);
  await openDoc(app, file);
  if (failure.token !== undefined) {
    await app.execute(`window.__ZORVI_TEST__.ai.setAccessToken(arguments[0]);`, failure.token);
  } else {
    await control("/__control/scripts", { default: failure.script });
  }
  try {
    await ACTIONS[actionName](file);
    await toastShown(app, expected, 15000);
    if (shot) await app.screenshot(shot);
    // Long enough for a second toast, a late record or the autosave to come.
    await sleep(SAVE_SETTLE_MS);
    assert.deepEqual(await watchedToasts(app), [expected]);
    const after = failure.kept && INSERTIONS.has(actionName) ? failure.kept : ORIGINAL;
    assert.deepEqual(strip(await editorChildren(app, file), KEYS), after);
    assert.deepEqual(strip(JSON.parse(readFileSync(file, "utf8")), KEYS), after);
    assert.deepEqual(await leftovers(), { pulsing: 0, spinners: 0, triggers: 0, loading: false, panel: false });
    if (failure.token === undefined) {
      const requests = await control("/__control/requests");
      assert.equal(requests.length, 1, "one request per action");
    }
    return file;
  } finally {
    if (failure.token !== undefined) await app.execute(`window.__ZORVI_TEST__.ai.setAccessToken(arguments[0]);`, TOKEN);
    if (actionName === "the agent chat") {
      await app.keys(["\uE00C"]); // Escape closes the sheet
      await app.waitFor(`return !document.querySelector('[data-testid="chat-sheet"]');`, 5000);
      await app.execute(`window.__ZORVI_TEST__.chat.clear();`);
    }
  }
}

const shotName = (actionName, language) => `ai-failure-${Object.keys(ACTIONS).indexOf(actionName) + 1}-${language}`;

for (const actionName of Object.keys(ACTIONS)) {
  for (const failureName of Object.keys(FAILURES)) {
    test(`${actionName} × ${failureName}`, LIMIT, async () => {
      const shot = failureName === "500" ? shotName(actionName, "en") : null;
      await runCase(actionName, failureName, "en", expectedToast(actionName, FAILURES[failureName]), shot);
    });
  }
}

// The same in Korean, one failure per action.
const KOREAN_500 = {
  text: "AI 요청이 실패했습니다: AI 서비스에 오류가 발생했습니다(500 Internal Server Error)",
  chat: "메시지를 보내지 못했습니다: AI 서비스에 오류가 발생했습니다(500 Internal Server Error)",
};
for (const actionName of Object.keys(ACTIONS)) {
  test(`${actionName} × 500 in Korean`, LIMIT, async () => {
    const expected = actionName === "the agent chat" ? KOREAN_500.chat : KOREAN_500.text;
    await runCase(actionName, "500", "ko", expected, shotName(actionName, "ko")).finally(() => setLanguage(app, "en"));
  });
}

// Two plain failures of the frame in the same window (no sign-in service runs
// for it): the sign-in form with the service out of reach, and the editor's
// address remembered without a document.
const go = (path) =>
  app.execute(
    `window.history.pushState({ usr: null, key: "plain" + Date.now(), idx: window.history.length }, "", arguments[0]);
     window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));`,
    path,
  );

for (const [language, text] of [
  ["en", "The service cannot be reached. Check the connection and try again."],
  ["ko", "서비스에 연결할 수 없습니다. 연결을 확인하고 다시 시도해주세요."],
]) {
  test(`the sign-in form says the service cannot be reached (${language})`, LIMIT, async () => {
    await setLanguage(app, language);
    await go("/auth");
    await app.waitFor(`return !!document.querySelector('input[type="email"]');`, 10000);
    await app.click('input[type="email"]');
    await app.keys(["writer@example.com"]);
    await app.click('input[type="password"]');
    await app.keys(["a-password-1", ENTER]);
    await app.waitFor(`return document.body.textContent.includes(arguments[0]);`, 30000, text);
    assert.equal(await app.execute(`return document.body.textContent.includes("Load failed");`), false);
    await app.screenshot(`ai-failures-sign-in-${language}`);
  });
}

test("the editor's address without a document shows the no-file page", LIMIT, async () => {
  await setLanguage(app, "en");
  await go("/editor");
  await app.waitFor(`return document.body.textContent.includes("No currently selected file");`, 10000);
  assert.equal(await app.execute(`return !!document.querySelector('.editor-page .animate-spin');`), false);
  await app.screenshot("ai-failures-editor-without-document");
});
