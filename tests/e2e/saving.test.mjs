// Saving in the real window, on real files: a save that the disk refuses (the
// workspace folder made immutable, which refuses root as well) is shown once,
// keeps what was typed, is tried again when the window comes back to the
// front, and holds the close once; a second program writing an open document
// never has its version written over unseen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { alive, ended, startApp } from "./harness.mjs";
import {
  caretToEnd,
  clearToasts,
  fileRow,
  openDoc,
  p,
  setLanguage,
  sleep,
  texts,
  toastShown,
  toastTexts,
  waitForEditor,
} from "./ui-helpers.mjs";

const immutable = (folder, on) => execFileSync("chattr", [on ? "+i" : "-i", folder]);

/** Waits until `file` holds the document texts `expected`. */
async function waitForTexts(file, expected, what, timeoutMs = 8000) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = texts(JSON.parse(readFileSync(file, "utf8")));
      if (JSON.stringify(last) === JSON.stringify(expected)) return;
    } catch (e) {
      last = String(e);
    }
    if (Date.now() > until) throw new Error(`${what}: ${JSON.stringify(last)}`);
    await sleep(100);
  }
}

/**
 * A second X window (xmessage) takes the keyboard focus and gives it back, as
 * a writer does who switches to another program and returns.
 */
async function startOtherWindow() {
  const child = spawn("xmessage", ["-name", "zorvielsewhere", "-geometry", "+1100+950", "another program"], {
    stdio: "ignore",
  });
  for (let i = 0; ; i++) {
    try {
      const id = execFileSync("xdotool", ["search", "--classname", "^zorvielsewhere$"], { encoding: "utf8" })
        .trim()
        .split("\n")
        .pop();
      if (id) return { child, id };
    } catch {
      // not mapped yet
    }
    if (i > 100) throw new Error("the other window did not show");
    await sleep(50);
  }
}

async function leaveAndReturn(app, other) {
  execFileSync("xdotool", ["windowfocus", "--sync", other.id]);
  await app.waitFor(`return !document.hasFocus();`, 5000);
  execFileSync("xdotool", ["windowfocus", "--sync", app.windowId()]);
  await app.waitFor(`return document.hasFocus();`, 5000);
}

async function openWorkspace(app, ws) {
  await app.hook("workspace");
  await app.hook("editor");
  await app.execute(
    `localStorage.setItem("i18nextLng", "en");
     return window.__ZORVI_TEST__.editor.i18n.changeLanguage("en").then(() => {
       window.__ZORVI_TEST__.workspace.useWorkspaceStore.getState().setWorkspacePath(arguments[0]);
       return true;
     });`,
    ws,
  );
}

const failureToasts = async (app) => (await toastTexts(app)).filter((t) => t.includes("could not be saved"));

test("a save the disk refuses is shown once, keeps the text, is tried again, and holds a close, exit or restart once", async () => {
  const app = await startApp();
  const other = await startOtherWindow();
  const ws = join(app.home, "Documents", "locked");
  mkdirSync(ws, { recursive: true });
  const file = join(ws, "notes.json");
  writeFileSync(file, JSON.stringify([p("Kept")]));
  try {
    await openWorkspace(app, ws);
    await openDoc(app, file);
    immutable(ws, true);
    await caretToEnd(app, file);
    await app.keys([" one"]);
    await toastShown(app, "notes.json could not be saved: ");
    const [shown] = await failureToasts(app);
    assert.match(shown, /Operation not permitted/);
    assert.match(shown, /Your changes stay in the editor; saving is tried again\./);
    // More typing while the disk still refuses: no second toast, the file as it was.
    await app.keys([" two"]);
    await sleep(2500);
    assert.equal((await failureToasts(app)).length, 1, "one toast per run of failures");
    assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept"]);
    assert.match(app.log(), /\[withAutosave\] save failed: .*notes\.json: .*Operation not permitted/);
    assert.deepEqual(texts(await waitForEditor(app, file, () => true, "")), ["Kept one two"]);

    // Closing the window now keeps it open once, and says why.
    const pid = app.pid();
    app.closeWindow();
    await toastShown(app, "The window stays open; close it again to close without saving.");
    assert.ok(alive(pid), "the window closed over an unsaved document");
    await app.screenshot("saving-close-held-en");

    // The disk takes writes again: back in the window, the whole document is saved.
    immutable(ws, false);
    await leaveAndReturn(app, other);
    await waitForTexts(file, ["Kept one two"], "the retried save");
    await toastShown(app, "notes.json is saved again.");

    // A new run of failures: the program's exit is held once the same way.
    await clearToasts(app);
    immutable(ws, true);
    await caretToEnd(app, file);
    await app.keys([" three"]);
    await toastShown(app, "notes.json could not be saved: ");
    assert.deepEqual(await app.invoke("plugin:process|exit", { code: 0 }), { ok: true, value: null });
    await toastShown(app, "The window stays open; close it again to close without saving.");
    await sleep(500);
    assert.ok(alive(pid), "the exit ended the program over an unsaved document");
    immutable(ws, false);
    await leaveAndReturn(app, other);
    await waitForTexts(file, ["Kept one two three"], "the retried save");

    // Another run (in Korean): the restart is held, then a close closes.
    await clearToasts(app);
    await setLanguage(app, "ko");
    immutable(ws, true);
    await caretToEnd(app, file);
    await app.keys([" four"]);
    await toastShown(app, "notes.json 파일을 저장하지 못했습니다: ");
    await toastShown(app, "변경 내용은 편집기에 남아 있으며 저장을 다시 시도합니다.");
    const restart = await app.invoke("plugin:process|restart");
    assert.equal(restart.ok, false);
    assert.match(restart.value, /^restart held: /);
    await toastShown(app, "창은 열려 있습니다. 저장하지 않고 닫으려면 한 번 더 닫으세요.");
    assert.ok(alive(pid));
    await app.screenshot("saving-close-held-ko");
    app.closeWindow();
    assert.ok(await ended(pid, 10000), "the second close did not close");
    assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept one two three"]);
  } finally {
    immutable(ws, false);
    other.child.kill();
    await app.close();
  }
});

test("another program's change is read into an idle editor, and kept beside the file when the editor holds changes", async () => {
  const app = await startApp();
  const other = await startOtherWindow();
  const ws = join(app.home, "Documents", "shared");
  mkdirSync(ws, { recursive: true });
  const file = join(ws, "a.json");
  writeFileSync(file, JSON.stringify([p("Base")]));
  // The second program: a separate process writing the file.
  const writeElsewhere = (text) =>
    execFileSync(process.execPath, ["-e", "require('fs').writeFileSync(process.argv[1], process.argv[2])", file, text]);
  try {
    await openWorkspace(app, ws);
    await openDoc(app, file);

    // No change in the editor: back in the window, the other version is shown and nothing is written.
    const theirs = JSON.stringify([p("Theirs"), p("second line")]);
    writeElsewhere(theirs);
    await leaveAndReturn(app, other);
    await waitForEditor(app, file, (nodes) => texts(nodes).join("|") === "Theirs|second line", "the reloaded editor");
    await sleep(1500);
    assert.equal(readFileSync(file, "utf8"), theirs, "the reload wrote the file");
    assert.deepEqual(
      readdirSync(ws).filter((n) => n.includes("changed elsewhere")),
      [],
    );

    // A change in the editor and one on disk: the other version is kept beside, ours is saved.
    await caretToEnd(app, file);
    await app.keys([" mine"]);
    const other2 = JSON.stringify([p("Other program's text")]);
    writeElsewhere(other2);
    await waitForTexts(file, ["Theirs", "second line mine"], "the writer's version");
    const kept = readdirSync(ws).filter((n) => n.includes("changed elsewhere"));
    assert.equal(kept.length, 1, `kept copies: ${kept}`);
    assert.match(kept[0], /^a \(changed elsewhere \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.json$/);
    assert.equal(readFileSync(join(ws, kept[0]), "utf8"), other2);
    await toastShown(
      app,
      `a.json was changed by another program. That version is kept as ${kept[0]}; your version is saved.`,
    );
    // The tree lists the kept copy.
    await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(join(ws, kept[0])));
    await app.screenshot("saving-kept-copy-en");
  } finally {
    other.child.kill();
    await app.close();
  }
});
