// Document files as a writer meets them in the real window: a document reached
// through a symbolic link is saved into the file the link leads to (the link
// stays a link), and a file that is not UTF-8 is never opened for editing nor
// written, whatever is typed; a read-only document is never replaced.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  chmodSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { startApp, makeHome, listening } from "./harness.mjs";
import { startServices, BACKEND_PORT } from "./frame-helpers.mjs";
import {
  clickAt,
  clickEndOf,
  fileRow,
  rowCentre,
  scan,
  sleep,
  toastShown,
  typeKeys,
  waitForFile,
} from "./ui-helpers.mjs";

let app;
let services; // the session check of the frame needs the auth stand-in
let docs; // $HOME/Documents: inside the program's fixed scope

const doc = (...lines) => JSON.stringify(lines.map((text) => ({ type: "p", children: [{ text }] })));
const texts = (nodes) => nodes.map((n) => n.children.map((l) => l.text).join(""));

/** The interface started afresh in `language` on the workspace `ws`, its tree showing `file`. */
async function showWorkspace(ws, file, language = "en") {
  await app.execute(
    `localStorage.clear();
     localStorage.setItem("i18nextLng", arguments[1]);
     localStorage.setItem("workspace-storage", JSON.stringify({ state: { workspace_path: arguments[0] }, version: 0 }));
     location.replace("/");
     return true;`,
    ws,
    language,
  );
  await app.hook("workspace");
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 20000, fileRow(file));
}

/** Opens `file` by a click on its row in the tree. */
async function clickRow(file) {
  await clickAt(app, await rowCentre(app, file));
}

const hasEditor = (file) =>
  app.execute(`return window.__ZORVI_TEST__.workspace.useEditorsStore.getState().editors.has(arguments[0]);`, file);

before(async () => {
  const made = makeHome();
  docs = join(made.home, "Documents");
  mkdirSync(docs, { recursive: true });
  if (await listening(Number(BACKEND_PORT))) console.log(`# port ${BACKEND_PORT} is taken: no stand-ins started here`);
  else services = await startServices();
  app = await startApp({ home: made });
  await app.hook("workspace");
});

after(async () => {
  await app?.close();
  await services?.stop();
});

test("a document opened through a link is saved into its target, and the link stays a link", async () => {
  const ws = join(docs, "linked");
  mkdirSync(join(ws, "drafts"), { recursive: true });
  const target = join(ws, "drafts", "chapter.json");
  writeFileSync(target, doc("The first line"));
  const link = join(ws, "chapter-link.json");
  symlinkSync("drafts/chapter.json", link);
  const before = scan(ws);

  await showWorkspace(ws, link);
  await clickRow(link);
  await app.waitFor(`return location.pathname === "/editor" && !!document.querySelector('[data-testid="editable"]');`);
  await clickEndOf(app, "The first line");
  await typeKeys(app, [..." and more"]);

  const saved = await waitForFile(
    target,
    (nodes) => texts(nodes)[0] === "The first line and more",
    "the link's target",
  );
  assert.deepEqual(texts(saved), ["The first line and more"]);
  assert.equal(lstatSync(link).isSymbolicLink(), true, "the link became a file");
  assert.equal(readlinkSync(link), "drafts/chapter.json");
  // Nothing else: the write's temporary file was made beside the target and is gone.
  assert.deepEqual(scan(ws), before);

  // A second round of typing goes the same way.
  await typeKeys(app, [..."!"]);
  await waitForFile(target, (nodes) => texts(nodes)[0] === "The first line and more!", "the second edit");
  assert.equal(lstatSync(link).isSymbolicLink(), true);
  assert.deepEqual(scan(ws), before);
});

test("a file that is not UTF-8 is not opened, and typing never writes it", async () => {
  const ws = join(docs, "encodings");
  mkdirSync(ws, { recursive: true });
  const other = join(ws, "other.json");
  writeFileSync(other, doc("Another document"));
  const latin1 = {
    [join(ws, "cafe.md")]: Buffer.from("# Café au lait\n\nUne tasse, s'il vous plaît.\n", "latin1"),
    [join(ws, "cafe.json")]: Buffer.from(doc("Un café"), "latin1"),
  };
  for (const [file, bytes] of Object.entries(latin1)) writeFileSync(file, bytes);
  // A byte-order mark before UTF-8 text is fine.
  const bom = join(ws, "bom.md");
  writeFileSync(bom, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("Café crème\n")]));
  const otherBytes = readFileSync(other);

  const message = "This document file cannot be opened: its text is not UTF-8.";
  await showWorkspace(ws, other);
  for (const [file, bytes] of Object.entries(latin1)) {
    // Another document is open first; the refused file takes its place.
    await clickRow(other);
    await app.waitFor(
      `const e = document.querySelector('[data-testid="editable"]'); return !!e && e.textContent.includes("Another document");`,
    );
    await clickRow(file);
    await toastShown(app, message);
    await app.waitFor(`return !document.querySelector('[data-testid="editable"]');`, 5000);
    assert.ok(
      await app.execute(`return document.querySelector(".editor-page").textContent.includes(arguments[0]);`, message),
    );
    await app.screenshot(`document-files-not-utf8-${file.endsWith(".md") ? "md" : "json"}`);

    // The writer clicks where the text would be and types.
    const where = await app.execute(
      `const p = document.querySelector(".editor-page p");
       p.scrollIntoView({ block: "center" });
       const r = p.getBoundingClientRect();
       return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) };`,
    );
    await clickAt(app, where);
    await typeKeys(app, [..."typed here"]);
    await sleep(1500); // longer than the autosave's delay after a change
    assert.equal(await hasEditor(file), false, "an editor was made");
    assert.ok(readFileSync(file).equals(bytes), `${file} was changed`);
    assert.ok(readFileSync(other).equals(otherBytes), "the document shown before got the typing");
  }
  assert.deepEqual(scan(ws), ["bom.md", "cafe.json", "cafe.md", "other.json"]);

  // In Korean the same refusal is in Korean.
  await showWorkspace(ws, join(ws, "cafe.md"), "ko");
  await clickRow(join(ws, "cafe.md"));
  await toastShown(app, "이 문서 파일을 열 수 없습니다: 텍스트가 UTF-8이 아닙니다.");
  await app.screenshot("document-files-not-utf8-ko");
  assert.ok(readFileSync(join(ws, "cafe.md")).equals(latin1[join(ws, "cafe.md")]));

  // The file with a byte-order mark opens with its text.
  await clickRow(bom);
  await app.waitFor(
    `const e = document.querySelector('[data-testid="editable"]'); return !!e && e.textContent === "Café crème";`,
  );
});

test("a read-only document is never replaced, also when the program runs as root", async () => {
  const ws = join(docs, "locked");
  mkdirSync(ws, { recursive: true });
  const file = join(ws, "locked.json");
  writeFileSync(file, doc("Kept as it is"));
  chmodSync(file, 0o444);
  const before = { bytes: readFileSync(file), ino: statSync(file).ino };

  await showWorkspace(ws, file);
  await clickRow(file);
  await clickEndOf(app, "Kept as it is");
  await typeKeys(app, [..." typed"]);
  await app.waitFor(
    `const e = document.querySelector('[data-testid="editable"]'); return !!e && e.textContent.includes("Kept as it is typed");`,
  );
  await sleep(1500); // longer than the autosave's delay after a change
  assert.ok(readFileSync(file).equals(before.bytes), "the read-only file was written");
  assert.equal(statSync(file).ino, before.ino, "the read-only file was replaced");
  assert.equal(statSync(file).mode & 0o777, 0o444);
  assert.deepEqual(scan(ws), ["locked.json"]);
});
