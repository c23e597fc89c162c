// The program runs once per user: a launch beside a running program that does
// not answer (stopped here) waits for it and ends with code 0, without a
// window and without touching its log; launches made all at once leave one
// program. Its own folders (configuration, data with the web view's local
// storage, cache) are the user's alone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, lstatSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { BIN, IDENTIFIER, makeHome, sleep, startApp } from "./harness.mjs";
import { processTree } from "./process-tree.mjs";

/** Starts the program as the desktop would; `exited` resolves {code, signal, out}. */
function launch(env, args, extraEnv = {}) {
  const child = spawn(BIN, args, {
    env: { ...process.env, ...env, WEBKIT_DISABLE_COMPOSITING_MODE: "1", NO_AT_BRIDGE: "1", ...extraEnv },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (out += d));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, out, pid: child.pid })),
  );
  return { child, exited, output: () => out };
}

/** Ends `pid` and what it started. */
async function endTree(pid) {
  const all = processTree(pid).map((p) => p.pid);
  for (const p of all) {
    try {
      process.kill(p, "SIGTERM");
    } catch {
      // gone already
    }
  }
  for (let i = 0; i < 60 && all.some(alive); i++) await sleep(50);
  for (const p of all.filter(alive)) process.kill(p, "SIGKILL");
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
}

const RECORD = "### a new app instance was opened with ";

test("a launch beside a stopped program waits, then ends with 0: no window of its own, the log kept", async () => {
  const app = await startApp();
  const pid = app.pid();
  try {
    await app.executeAsync(`
      const done = arguments[0];
      window.__deepLinks = [];
      window.__ZORVI_IPC__.listen("deep-link://new-url", (e) => window.__deepLinks.push(e.payload))
        .then(() => done(true), (e) => done(String(e)));
    `);
    await app.waitFor("return true;");
    assert.ok(existsSync(app.logPath), "the running program has a log");
    const before = { ino: lstatSync(app.logPath).ino, text: readFileSync(app.logPath, "utf8") };

    process.kill(pid, "SIGSTOP");
    let second;
    try {
      // A display that does not exist: a launch that got as far as opening a
      // window would fail there instead of ending with code 0.
      second = await launch(app.env, ["zorvi://auth/callback?code=stopped"], { DISPLAY: ":9999" }).exited;
    } finally {
      process.kill(pid, "SIGCONT");
    }
    assert.equal(second.code, 0, second.out);
    assert.match(second.out, /single instance: waiting for the running instance to take this launch \(at most 30 s\)/);
    assert.match(
      second.out,
      /single instance: the running instance did not answer within 30 s; it takes this launch's arguments when it answers again/,
    );
    assert.doesNotMatch(second.out, /\[zorvi_/, "the launch wrote log lines");
    assert.equal(lstatSync(app.logPath).ino, before.ino, "the running program's log was replaced");
    assert.ok(readFileSync(app.logPath, "utf8").startsWith(before.text), "the running program's log lost lines");

    // Going on, the running program takes the launch it had not answered.
    const links = await app.waitFor("return window.__deepLinks.length > 0 && window.__deepLinks;", 30000);
    assert.deepEqual(links, [["zorvi://auth/callback?code=stopped"]]);
  } finally {
    process.kill(pid, "SIGCONT");
    await app.close();
  }
});

test("twenty launches at once leave one program, which takes the other nineteen", async () => {
  const { env } = makeHome();
  const launches = Array.from({ length: 20 }, (_, i) => launch(env, [`--launch=${i}`]));
  const ended = [];
  for (const l of launches) l.exited.then((r) => ended.push(r));
  let program;
  try {
    // Nineteen end; the one left is the program.
    for (let i = 0; ended.length < 19 && i < 3600; i++) await sleep(50);
    assert.equal(ended.length, 19, `launches still running: ${launches.length - ended.length}`);
    for (const r of ended) assert.equal(r.code, 0, r.out);
    const running = launches.filter((l) => l.child.exitCode === null && l.child.signalCode === null);
    assert.equal(running.length, 1);
    program = running[0];
    const own = program.child.spawnargs.at(-1);

    // Its log holds one record of each other launch.
    const logPath = join(env.XDG_DATA_HOME, IDENTIFIER, "logs", "zorvi.log");
    const records = () =>
      existsSync(logPath)
        ? readFileSync(logPath, "utf8")
            .split("\n")
            .filter((l) => l.includes(RECORD))
        : [];
    // (A launch that gave up waiting left its frame in the program's queue.)
    for (let i = 0; records().length < 19 && i < 2400; i++) await sleep(50);
    const seen = records()
      .map((l) => /"(--launch=\d+)"/.exec(l)?.[1])
      .sort();
    const expected = launches
      .map((l) => l.child.spawnargs.at(-1))
      .filter((a) => a !== own)
      .sort();
    assert.deepEqual(seen, expected);
  } finally {
    for (const l of launches) if (l.child.exitCode === null && l.child.signalCode === null) await endTree(l.child.pid);
  }
});

/** Every entry below `root` (itself included): [path, lstat]. */
function walk(root) {
  const out = [[root, lstatSync(root)]];
  for (const name of readdirSync(root)) {
    const p = join(root, name);
    const st = lstatSync(p);
    if (st.isDirectory()) out.push(...walk(p));
    else out.push([p, st]);
  }
  return out;
}

const mode = (st) => (st.mode & 0o7777).toString(8);

test("the program's folders are made 0700 and kept so; local-storage files are 0600", async () => {
  const made = makeHome();
  const { env } = made;
  const roots = ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"].map((k) => join(env[k], IDENTIFIER));
  // An earlier run left them open to others.
  for (const root of roots) {
    mkdirSync(join(root, "old"), { recursive: true });
    writeFileSync(join(root, "old", "file"), "x");
    chmodSync(join(root, "old", "file"), 0o666);
    chmodSync(join(root, "old"), 0o777);
    chmodSync(root, 0o755);
  }
  let app = await startApp({ home: made });
  try {
    for (const root of roots) {
      assert.equal(mode(lstatSync(root)), "700", root);
      assert.equal(mode(lstatSync(join(root, "old"))), "700", root);
      assert.equal(mode(lstatSync(join(root, "old", "file"))), "600", root);
    }
    assert.equal(mode(lstatSync(app.logPath)), "600");
    // The page keeps something in local storage (the session's tokens live there).
    await app.execute(`localStorage.setItem("probe", "a value the page keeps");`);
    // The web view writes local storage to its files on its own time: wait
    // until they hold the value (kept as UTF-16).
    const value = Buffer.from("a value the page keeps", "utf16le");
    const stored = () =>
      roots.flatMap(walk).some(([p, st]) => st.isFile() && /localstorage/i.test(p) && readFileSync(p).includes(value));
    for (let i = 0; !stored() && i < 1200; i++) await sleep(50);
    assert.ok(stored(), "the value never reached the local-storage files");
  } finally {
    await app.close();
  }
  // What the web view wrote during the run (its local storage among it) was
  // the user's alone from the start, not only after the next start.
  const written = roots.flatMap(walk);
  assert.ok(
    written.some(([p]) => /localstorage/i.test(p)),
    "the page's local storage was not written",
  );
  assert.deepEqual(
    written.filter(([, st]) => !st.isSymbolicLink() && (st.mode & 0o077) !== 0).map(([p, st]) => `${mode(st)} ${p}`),
    [],
    "entries open to group or others after the first run",
  );

  app = await startApp({ home: made });
  try {
    assert.equal(await app.execute(`return localStorage.getItem("probe");`), "a value the page keeps");
    const entries = roots.flatMap(walk);
    assert.deepEqual(
      entries.filter(([, st]) => !st.isSymbolicLink() && (st.mode & 0o077) !== 0).map(([p, st]) => `${mode(st)} ${p}`),
      [],
      "entries open to group or others",
    );
    for (const root of roots) assert.equal(mode(lstatSync(root)), "700", root);
    const storage = entries.filter(([p, st]) => st.isFile() && /localstorage/i.test(p));
    assert.ok(storage.length > 0, "no local-storage file");
    for (const [p, st] of storage) assert.equal(mode(st), "600", p);
  } finally {
    await app.close();
  }
});
