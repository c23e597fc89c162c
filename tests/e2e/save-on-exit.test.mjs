// The last keystrokes survive the end of the program: typed into the editor
// page and, well within the autosave's second, the window closed (as the
// window manager's close button does), plugin:process|exit or restart called.
// The program writes the pending save before it ends.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { alive, ended, sleep, startApp } from "./harness.mjs";
import { caretToEnd, openDocWhileStarting, p, texts } from "./ui-helpers.mjs";

async function typeIntoNewDocument(app, name) {
  const ws = join(app.home, "Documents", "ws");
  mkdirSync(ws, { recursive: true });
  const file = join(ws, name);
  writeFileSync(file, JSON.stringify([p("Kept")]));
  await app.hook("editor");
  await openDocWhileStarting(app, file);
  await caretToEnd(app, file);
  await app.keys([" and the last words"]);
  return file;
}

const endings = [
  { name: "closing the window", end: (app) => app.closeWindow() },
  { name: "plugin:process|exit", end: (app) => app.invoke("plugin:process|exit", { code: 0 }).catch(() => undefined) },
  { name: "plugin:process|restart", end: (app) => app.invoke("plugin:process|restart").catch(() => undefined) },
];

for (const { name, end } of endings) {
  test(`${name} within a second of typing writes the text first`, async () => {
    const app = await startApp();
    try {
      const file = await typeIntoNewDocument(app, "last-words.json");
      const pid = app.pid();
      assert.ok(pid, "the program's process");
      // Still inside the autosave's quiet second: nothing written yet.
      assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept"]);
      await end(app);
      assert.ok(await ended(pid, 8000), "the program did not end");
      assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept and the last words"]);
    } finally {
      await app.close();
    }
  });
}

test("a page that never answers does not keep the window open for ever", async () => {
  const app = await startApp();
  try {
    // A save that never settles (its resolver kept, so the promise stays alive).
    await app.execute(
      `window.__stalled = [];
       window.__ZORVI_SAVE_BEFORE_EXIT__ = () => new Promise((resolve) => window.__stalled.push(resolve));
       return true;`,
    );
    const pid = app.pid();
    app.closeWindow();
    await sleep(1000);
    assert.ok(alive(pid), "the host waits for the page's writes");
    assert.ok(await ended(pid, 10000), "the program did not end after the time limit");
    assert.match(app.log(), /the page did not finish its writes before the exit: no answer in time/);
  } finally {
    await app.close();
  }
});
