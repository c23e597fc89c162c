// An answer far longer than a request may stream (200 MB of deltas into
// Ctrl+M) in the real window: the request fails as a cut stream does, with one
// toast and nothing pulsing or spinning left behind, the page answers all the
// while, and the next request works.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CTRL, answer, md, openDoc, p, suggestionSession, toastTexts } from "./ui-helpers.mjs";

const TOKEN = "e2e-flood-token-5a2e";
const LIMIT = { timeout: 20 * 60_000 };

let app;
const { control, writeDoc } = suggestionSession({
  token: TOKEN,
  hooks: ["editor", "ai"],
  docPrefix: "flood",
  ready: (session) => ({ app } = session),
});

const select = (file, offset) =>
  app.execute(
    `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
     h.ReactEditor.focus(e); h.Transforms.select(e, { anchor: { path: [0, 0], offset: arguments[1] }, focus: { path: [0, 0], offset: arguments[1] } });`,
    file,
    offset,
  );

test("200 MB of deltas into Ctrl+M end in the failure toast, and the next request works", LIMIT, async () => {
  const line = `${"word ".repeat(13107)}\n`; // 64 KiB
  await control("/__control/scripts", {
    queue: [
      {
        status: 200,
        steps: [
          { records: [{ type: "message_start" }] },
          { records: [md(line)], repeat: 3200 },
          { records: [{ type: "message_stop" }] },
        ],
      },
      answer(["# Next answer\n"]),
    ],
  });
  const file = writeDoc([p("Write a long text")]);
  await openDoc(app, file);
  await select(file, 17);
  await app.keys([CTRL, "m"]);
  // The page keeps answering while the flood comes in.
  const started = Date.now();
  let slowest = 0;
  let shown = false;
  while (!shown && Date.now() - started < 15 * 60_000) {
    const asked = Date.now();
    shown = await app.execute(
      `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]));`,
      "The AI request failed: the answer broke off before its end",
    );
    slowest = Math.max(slowest, Date.now() - asked);
    if (!shown) await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  console.log(`flood: toast after ${Math.round((Date.now() - started) / 1000)} s, slowest page answer ${slowest} ms`);
  assert.ok(shown, "no failure toast");
  assert.deepEqual(await toastTexts(app), ["The AI request failed: the answer broke off before its end"]);
  await new Promise((resolve) => setTimeout(resolve, 2000)); // the toast has settled
  await app.screenshot("ai-flood-failed");
  const left = await app.execute(`return {
      pulsing: document.querySelectorAll('[data-testid="leaf"].loading').length,
      spinners: [...document.querySelectorAll('.animate-spin')].filter((e) => !e.closest('.response-loading-container.hidden')).length,
      loading: window.__ZORVI_TEST__.ai.loadingState().is_loading,
    };`);
  assert.deepEqual(left, { pulsing: 0, spinners: 0, loading: false });

  // The next request works.
  await app.execute(`window.__ZORVI_TEST__.ai.dismissToasts();`);
  const next = writeDoc([p("Write a short text")]);
  await openDoc(app, next);
  await select(next, 18);
  await app.keys([CTRL, "m"]);
  await app.waitFor(
    `return document.querySelector('[data-testid="editable"]')?.textContent.includes("Next answer");`,
    60000,
  );
  assert.deepEqual(await toastTexts(app), []);
});
