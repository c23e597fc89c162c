// Saving in the real window, on real files: a save that the disk refuses (the
// workspace folder made immutable, which refuses root as well) is shown, in
// the writer's words, until a save works again, keeps what was typed, is tried again when the window comes back to the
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

/** The failing saves' toast (not the one of a held close). */
const failureToasts = async (app) => (await toastTexts(app)).filter((t) => t.includes("saving is tried again"));

test("a save the disk refuses is shown until a save works, keeps the text, is tried again, and holds a close, exit or restart once", async () => {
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
    // What the failure means for the writer, in their words; the system's own
    // text (and the temporary file's path) only in the log.
    assert.equal(
      shown,
      "notes.json could not be saved: this program has no permission for it or its folder. " +
        "Your changes stay in the editor; saving is tried again.",
    );
    // More typing while the disk still refuses: the one toast stays on screen
    // all the while (looked at between the keys, however long they take), the file as it was.
    for (const word of [" two", " and", " more", " words"]) {
      await app.keys([word]);
      await sleep(700);
      assert.deepEqual(await failureToasts(app), [shown], `the failure toast after "${word}"`);
    }
    await sleep(5000); // past the toast library's own time-out
    assert.deepEqual(await failureToasts(app), [shown], "the failure toast left while saves still fail");
    assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept"]);
    assert.match(app.log(), /\[withAutosave\] save failed: .*notes\.json: .*Operation not permitted/);
    assert.deepEqual(texts(await waitForEditor(app, file, () => true, "")), ["Kept one two and more words"]);

    // Closing the window now keeps it open once, and says why.
    const pid = app.pid();
    app.closeWindow();
    await toastShown(app, "The window stays open; close it again to close without saving.");
    assert.ok(alive(pid), "the window closed over an unsaved document");
    await app.screenshot("saving-close-held-en");

    // The disk takes writes again: back in the window, the whole document is saved.
    immutable(ws, false);
    await leaveAndReturn(app, other);
    await waitForTexts(file, ["Kept one two and more words"], "the retried save");
    await toastShown(app, "notes.json is saved again.");
    // The failure toast gives way (it leaves as toasts do, with their way out).
    await app.waitFor(
      `return ![...document.querySelectorAll("[data-sonner-toast]:not([data-removed='true'])")]
         .some((t) => t.textContent.includes("saving is tried again"));`,
      5000,
    );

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
    await waitForTexts(file, ["Kept one two and more words three"], "the retried save");

    // Another run (in Korean): the restart is held, then a close closes.
    await clearToasts(app);
    await setLanguage(app, "ko");
    immutable(ws, true);
    await caretToEnd(app, file);
    await app.keys([" four"]);
    await toastShown(
      app,
      "notes.json 파일을 저장하지 못했습니다: 이 프로그램에는 그 파일이나 폴더에 대한 권한이 없습니다. " +
        "변경 내용은 편집기에 남아 있으며 저장을 다시 시도합니다.",
    );
    const restart = await app.invoke("plugin:process|restart");
    assert.equal(restart.ok, false);
    assert.match(restart.value, /^restart held: /);
    await toastShown(app, "창은 열려 있습니다. 저장하지 않고 닫으려면 한 번 더 닫으세요.");
    assert.ok(alive(pid));
    await app.screenshot("saving-close-held-ko");
    app.closeWindow();
    assert.ok(await ended(pid, 10000), "the second close did not close");
    assert.deepEqual(texts(JSON.parse(readFileSync(file, "utf8"))), ["Kept one two and more words three"]);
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

/** A toast text that carries a translation key instead of its text. */
const RAW_KEY = /\b(services|components|pages)\.[a-z_]+\.[a-z_.]+/;

test("another program's bytes that are no document never block saving: they are kept as they are, the writer's text is saved", async () => {
  const app = await startApp();
  const ws = join(app.home, "Documents", "rewritten");
  mkdirSync(ws, { recursive: true });
  const writeBytesElsewhere = (file, bytes) =>
    execFileSync(process.execPath, [
      "-e",
      "require('fs').writeFileSync(process.argv[1], Buffer.from(process.argv[2], 'base64'))",
      file,
      bytes.toString("base64"),
    ]);
  const cases = [
    // name, bytes the other program writes, language, the toast's text before the kept name
    [
      "latin1-en",
      Buffer.from("caf\xe9 cr\xe8me", "latin1"),
      "en",
      "was changed by another program. That version is kept as",
    ],
    ["json-en", Buffer.from('[{"type":"p","children":[{"text":"cut off'), "en", "That version is kept as"],
    ["latin1-ko", Buffer.from("\xc0 la carte", "latin1"), "ko", "파일을 변경했습니다. 그 버전은"],
    ["object-ko", Buffer.from('{"not":"a list"}'), "ko", "그 버전은"],
  ];
  try {
    await openWorkspace(app, ws);
    for (const [name, bytes, language, toastPart] of cases) {
      await clearToasts(app);
      await setLanguage(app, language);
      const file = join(ws, `${name}.json`);
      writeFileSync(file, JSON.stringify([p("Base")]));
      await openDoc(app, file);
      await caretToEnd(app, file);
      await app.keys([" mine"]);
      // Within the autosave's second: the change is still pending.
      writeBytesElsewhere(file, bytes);
      await waitForTexts(file, ["Base mine"], `${name}: the writer's version`);
      const kept = readdirSync(ws).filter((n) => n.startsWith(`${name} (changed elsewhere`));
      assert.equal(kept.length, 1, `${name}: kept copies: ${kept}`);
      assert.deepEqual(readFileSync(join(ws, kept[0])), bytes, `${name}: the kept copy is not byte for byte`);
      await toastShown(app, `${name}.json`);
      await toastShown(app, toastPart);
      await toastShown(app, kept[0]);
      // The tree lists both: the document at its place and the kept copy.
      await app.waitFor(
        `return !!document.querySelector(arguments[0]) && !!document.querySelector(arguments[1]);`,
        10000,
        fileRow(file),
        fileRow(join(ws, kept[0])),
      );
      const shown = await toastTexts(app);
      assert.deepEqual(
        shown.filter((t) => RAW_KEY.test(t)),
        [],
        `${name}: a toast shows a translation key`,
      );
      assert.deepEqual(await failureToasts(app), [], `${name}: a save failed`);
      // Typing goes on being saved.
      await app.keys([" again"]);
      await waitForTexts(file, ["Base mine again"], `${name}: the next save`);
      if (name === "latin1-ko") await app.screenshot("saving-kept-bytes-ko");
    }
  } finally {
    await app.close();
  }
});

test("an open document removed or moved by another program is written again at its place when the writer types, and said once", async () => {
  const app = await startApp();
  const ws = join(app.home, "Documents", "gone");
  mkdirSync(ws, { recursive: true });
  const elsewhere = (code, ...args) => execFileSync(process.execPath, ["-e", code, ...args]);
  const cases = [
    [
      "removed",
      "en",
      (file) => elsewhere("require('fs').rmSync(process.argv[1])", file),
      "was removed or moved by another program",
    ],
    [
      "moved",
      "ko",
      (file) => elsewhere("require('fs').renameSync(process.argv[1], process.argv[2])", file, file + ".moved"),
      "파일을 삭제하거나 옮겼습니다",
    ],
  ];
  try {
    await openWorkspace(app, ws);
    for (const [name, language, takeAway, told] of cases) {
      await clearToasts(app);
      await setLanguage(app, language);
      const file = join(ws, `${name}.json`);
      writeFileSync(file, JSON.stringify([p("Here")]));
      await openDoc(app, file);
      await caretToEnd(app, file);
      await app.keys([" one"]);
      await waitForTexts(file, ["Here one"], `${name}: the first save`);
      takeAway(file);
      await app.keys([" two"]);
      await waitForTexts(file, ["Here one two"], `${name}: written again`);
      await toastShown(app, `${name}.json ${language === "en" ? "was" : "파일을"}`);
      await app.keys([" three"]);
      await waitForTexts(file, ["Here one two three"], `${name}: the next save`);
      await sleep(500);
      const saying = (await toastTexts(app)).filter((t) => t.includes(told));
      assert.equal(saying.length, 1, `${name}: ${JSON.stringify(saying)}`);
      assert.equal(RAW_KEY.test(saying[0]), false);
    }
  } finally {
    await app.close();
  }
});
