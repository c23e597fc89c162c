// The desktop plug-ins from the page: files in the workspace, the scope's
// refusals, the folder chooser's grant, opening addresses, the clipboard and
// the restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  writeFileSync,
  readFileSync,
  existsSync,
  readdirSync,
  chmodSync,
  rmSync,
  readlinkSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { startApp, makeHome, sleep } from "./harness.mjs";

const outside = mkdtempSync(join(tmpdir(), "zorvi-e2e-outside-"));
const chooserAnswer = join(outside, "chooser-answer");
const opened = join(outside, "opened-address");

let app;
let home;

// Runs `fn` (an expression over `p`, the platform hook) in the page: {ok, value}.
function platform(app, expression, ...args) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const p = window.__ZORVI_TEST__.platform;
     Promise.resolve().then(() => (${expression})).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (e) => done({ ok: false, value: String(e && e.message ? e.message : e) }));`,
    ...args,
  );
}

before(async () => {
  const made = makeHome();
  home = made.home;
  // A browser stand-in that GIO finds as the default for https: it records the address.
  const script = join(outside, "record-address.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(made.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=e2e browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n`,
  );
  writeFileSync(
    join(made.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\nx-scheme-handler/http=e2e-browser.desktop\n",
  );
  app = await startApp({ home: made, env: { ZORVI_TEST_CHOOSER_FILE: chooserAnswer } });
  await app.hook("platform");
});

after(async () => {
  await app?.close();
  rmSync(outside, { recursive: true, force: true });
});

test("write, read back, list and rename inside the workspace", async () => {
  const ws = join(home, "Documents", "ws");
  const text = '[{"type":"p","children":[{"text":"한글 😀"}]}]';
  const r = await platform(
    app,
    `(async () => {
       const [ws, text] = args;
       await p.fs.mkdir(ws + "/notes/2024", { recursive: true });
       const file = await p.path.join(ws, "notes", "..", "a.json");
       await p.fs.writeTextFile(file, text);
       const back = await p.fs.readTextFile(file);
       const before = (await p.fs.readDir(ws)).map((e) => [e.name, e.isDirectory, e.isFile, e.isSymlink]).sort();
       await p.fs.rename(file, ws + "/notes/b.json");
       let replaced;
       await p.fs.writeTextFile(ws + "/c.json", "c");
       await p.fs.rename(ws + "/c.json", ws + "/notes/b.json").then(() => (replaced = true), () => (replaced = false));
       return { file, back, before, replaced,
                movedExists: await p.fs.exists(ws + "/notes/b.json"), oldExists: await p.fs.exists(file) };
     })()`,
    ws,
    text,
  );
  assert.ok(r.ok, r.value);
  assert.equal(r.value.file, `${ws}/a.json`);
  assert.equal(r.value.back, text);
  assert.deepEqual(r.value.before, [
    ["a.json", false, true, false],
    ["notes", true, false, false],
  ]);
  assert.equal(r.value.replaced, false, "a rename replaced an existing file");
  assert.equal(r.value.movedExists, true);
  assert.equal(r.value.oldExists, false);
  assert.equal(readFileSync(join(ws, "notes", "b.json"), "utf8"), text);
  assert.equal(readFileSync(join(ws, "c.json"), "utf8"), "c");
});

test("a write outside the scope is refused and creates nothing", async () => {
  const cases = [join(outside, "x.json"), join(home, "..", "escape.json"), "/etc/zorvi-e2e.json", "relative.json"];
  for (const path of cases) {
    const r = await platform(app, `p.fs.writeTextFile(args[0], "x")`, path);
    assert.deepEqual(r, { ok: false, value: `forbidden path: ${path}` });
  }
  assert.equal(existsSync(join(outside, "x.json")), false);
  assert.equal(existsSync(join(dirname(home), "escape.json")), false);
});

test("the folder chooser answered by the test grants its folder for the run", async () => {
  const picked = join(outside, "picked [ws]*");
  mkdirSync(join(picked, "sub"), { recursive: true });

  writeFileSync(chooserAnswer, ""); // closed without a choice
  const closed = await platform(app, `p.dialog.open({ directory: true, multiple: false })`);
  assert.deepEqual(closed, { ok: true, value: null });
  const before = await platform(app, `p.fs.writeTextFile(args[0], "x")`, join(picked, "doc.json"));
  assert.equal(before.ok, false);

  writeFileSync(chooserAnswer, picked + "\n");
  const chosen = await platform(app, `p.dialog.open({ directory: true, multiple: false })`);
  assert.deepEqual(chosen, { ok: true, value: picked });
  const write = await platform(app, `p.fs.writeTextFile(args[0], "in the picked folder")`, join(picked, "doc.json"));
  assert.ok(write.ok, write.value);
  assert.equal(readFileSync(join(picked, "doc.json"), "utf8"), "in the picked folder");
  const list = await platform(app, `p.fs.readDir(args[0]).then((l) => l.map((e) => e.name).sort())`, picked);
  assert.deepEqual(list, { ok: true, value: ["doc.json", "sub"] });
  const deeper = await platform(app, `p.fs.writeTextFile(args[0], "x")`, join(picked, "sub", "deep.json"));
  assert.deepEqual(deeper, { ok: false, value: `forbidden path: ${join(picked, "sub", "deep.json")}` });
});

test("shell open refuses files and other schemes, and hands web addresses to the desktop", async () => {
  for (const address of ["file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "zorvi://x"]) {
    const r = await platform(app, `p.shell.openUrl(args[0])`, address);
    assert.equal(r.ok, false, address);
    assert.match(r.value, /only http, https and mailto/);
  }
  assert.equal(existsSync(opened), false);
  const ok = await platform(app, `p.shell.openUrl(args[0])`, "https://example.com/guides?x=1");
  assert.ok(ok.ok, ok.value);
  const until = Date.now() + 10000;
  while (!existsSync(opened) && Date.now() < until) await sleep(50);
  assert.equal(readFileSync(opened, "utf8"), "https://example.com/guides?x=1");
});

test("clipboard write_text puts the text on the desktop clipboard", async () => {
  const text = "# Title\n\n한글 **bold**";
  const r = await platform(app, `p.clipboard.writeText(args[0])`, text);
  assert.ok(r.ok, r.value);
  const probe = join(dirname(app.bin), "tests", "native", "shell", "clipboard", "clipboard_probe");
  const got = execFileSync(probe, { encoding: "utf8", env: { ...process.env, NO_AT_BRIDGE: "1" } });
  assert.equal(got, text);
});

// The program processes whose HOME is this test's HOME.
function programsOf(bin, testHome) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== bin) continue;
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (env.includes(`HOME=${testHome}`)) found.push(Number(pid));
    } catch {
      // gone or not ours
    }
  }
  return found;
}

test("restart starts the program again with its arguments and ends this one", async () => {
  const oldPid = app.pid();
  const oldArgs = readFileSync(`/proc/${oldPid}/cmdline`, "utf8");
  try {
    await app.execute("window.__ZORVI_TEST__.platform.process.relaunch(); return true;");
  } catch {
    // the page may end before the driver hears back
  }
  let others = [];
  const until = Date.now() + 15000;
  while (Date.now() < until) {
    others = programsOf(app.bin, home).filter((pid) => pid !== oldPid);
    if (others.length && !existsSync(`/proc/${oldPid}`)) break;
    await sleep(100);
  }
  try {
    assert.equal(
      existsSync(`/proc/${oldPid}`) && !readFileSync(`/proc/${oldPid}/stat`, "utf8").includes(") Z"),
      false,
      "the old process still runs",
    );
    assert.equal(others.length, 1, "no new process");
    assert.equal(readFileSync(`/proc/${others[0]}/cmdline`, "utf8"), oldArgs);
  } finally {
    for (const pid of others) process.kill(pid, "SIGTERM");
  }
});
