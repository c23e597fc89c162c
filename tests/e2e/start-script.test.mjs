// scripts/start.sh (what scripts/run.sh ends in): every stand-in listens on the
// local build's ports while the program runs, and none is left once the
// program ends, is killed, restarts itself and ends, or the script itself is
// stopped, also under Xvfb. The stand-ins use fixed ports: run inside the
// e2e network namespace.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  copyFileSync,
  chmodSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { BIN, makeHome, processesRunning, listening, sleep } from "./harness.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const PORTS = [8787, 8788, 8789, 8790];
const LIMIT = { timeout: 600000 };

let work;
let program; // a copy of node: its processes are found by their executable, as the script looks for them

const portsUp = async () => (await Promise.all(PORTS.map(listening))).every(Boolean);
const portsDown = async () => !(await Promise.all(PORTS.map(listening))).some(Boolean);

async function until(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(100);
  }
}

/** The processes below `root` (children, their children, ...), from the parent links in /proc. */
function descendantsOf(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  for (let todo = [...(children.get(root) ?? [])]; todo.length;) {
    const pid = todo.shift();
    out.push(pid);
    todo.push(...(children.get(pid) ?? []));
  }
  return out;
}

/** Of the processes the script `run` started, those running the file at `path`. */
function startedBy(run, path) {
  return descendantsOf(run.child.pid).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === path;
    } catch {
      return false;
    }
  });
}

/** Starts the script on `bin` with `args`; `display: false` takes DISPLAY away (the script then uses Xvfb). */
function startScript(bin, args = [], { display = true, env = {} } = {}) {
  const { env: homeEnv } = makeHome("zorvi-start-");
  const childEnv = { ...process.env, ...homeEnv, NO_AT_BRIDGE: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1", ...env };
  if (!display) delete childEnv.DISPLAY;
  const child = spawn("bash", [join(ROOT, "scripts/start.sh"), bin, ...args], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  return { child, exited, output: () => output };
}

before(async () => {
  // The ports are fixed by the build; another test run on this machine may hold them for a while.
  await until(portsDown, "the stand-ins' ports are taken (run inside the e2e network namespace)", 120000);
  work = mkdtempSync(join(tmpdir(), "zorvi-start-script-"));
  program = join(work, "program");
  copyFileSync(process.execPath, program);
  chmodSync(program, 0o755);
});

after(async () => {
  for (const path of [program, join(work ?? "", "release")])
    for (const pid of processesRunning(path ?? "")) process.kill(pid, "SIGKILL");
  if (work) rmSync(work, { recursive: true, force: true });
});

test(
  "the stand-ins run while the program runs and stop when it ends; its exit status is the script's",
  LIMIT,
  async () => {
    // The program checks the four ports itself, then ends with 3.
    const probe = `const net = require("node:net");
    Promise.all(${JSON.stringify(PORTS)}.map((port) => new Promise((ok) => {
      const s = net.connect({ host: "127.0.0.1", port }); s.once("connect", () => { s.destroy(); ok(true); }); s.once("error", () => ok(false));
    }))).then((up) => process.exit(up.every(Boolean) ? 3 : 1));`;
    const run = startScript(program, ["-e", probe]);
    const { code } = await run.exited;
    assert.equal(code, 3, run.output());
    assert.ok(await portsDown(), "a stand-in outlived the program");
  },
);

test("a program that restarts itself keeps the stand-ins until the new process ends", LIMIT, async () => {
  const restart = `require("node:child_process").spawn(process.execPath, ["-e", "setTimeout(() => {}, 2500)"], { detached: true, stdio: "ignore" }).unref();`;
  const run = startScript(program, ["-e", restart]);
  await until(() => processesRunning(program).length === 1 && portsUp(), "the restarted process alone, stand-ins up");
  await sleep(500);
  assert.ok(await portsUp(), "the stand-ins stopped while the restarted program ran");
  const { code } = await run.exited;
  assert.equal(code, 0, run.output());
  assert.deepEqual(processesRunning(program), []);
  assert.ok(await portsDown());
});

for (const [what, stop] of [
  ["the script is interrupted (SIGINT)", (run) => run.child.kill("SIGINT")],
  ["the script is stopped (SIGTERM)", (run) => run.child.kill("SIGTERM")],
  ["the script is killed (SIGKILL)", (run) => run.child.kill("SIGKILL")],
]) {
  test(`the stand-ins stop when ${what}`, LIMIT, async () => {
    const run = startScript(program, ["-e", "setTimeout(() => {}, 60000)"]);
    await until(async () => processesRunning(program).length === 1 && (await portsUp()), "program and stand-ins up");
    stop(run);
    await run.exited;
    await until(portsDown, "stand-ins stopped", 10000);
    for (const pid of processesRunning(program)) process.kill(pid, "SIGKILL");
  });
}

test("the real program under Xvfb, killed: the stand-ins served it and stop", LIMIT, async () => {
  const run = startScript(BIN, [], { display: false });
  // The program signs in anonymously against the auth stand-in on 8788.
  await until(
    async () => {
      try {
        const counters = await (await fetch("http://127.0.0.1:8788/__control/counters")).json();
        return (counters.signup_anonymous ?? 0) >= 1;
      } catch {
        return false;
      }
    },
    "the program's anonymous sign-in at the stand-in",
    40000,
  );
  assert.match(run.output(), /No display: starting the program under Xvfb/);
  // The program is the script's: found below it, never by its path alone (another
  // run of the same build may be another test's).
  const started = startedBy(run, BIN);
  assert.equal(started.length, 1, `the script runs ${started.length} programs`);
  const [pid] = started;
  process.kill(pid, "SIGKILL");
  const { code } = await run.exited;
  assert.notEqual(code, 0);
  await until(portsDown, "stand-ins stopped", 10000);
  assert.ok(!existsSync(`/proc/${pid}`), "the program still runs");
});

test(
  "the real program's first settings visit: the release host has nothing newer, no failure is shown",
  LIMIT,
  async () => {
    // The script's program here is a copy of node that drives the real program through WebDriver (the program
    // runs below it, so below the script) and prints what the settings page showed. The copy carries the real
    // program's version note, so the script takes it for that release.
    const note = join(work, "version-note");
    const release = join(work, "release");
    execFileSync("objcopy", ["-O", "binary", "--only-section=.note.zorvi.version", BIN, note]);
    execFileSync("objcopy", ["--add-section", `.note.zorvi.version=${note}`, program, release]);
    const harness = pathToFileURL(join(ROOT, "tests/e2e/harness.mjs")).href;
    const visit = `
    const { startApp, sleep } = await import(${JSON.stringify(harness)});
    const app = await startApp({ bin: ${JSON.stringify(BIN)} });
    let seen;
    try {
      await app.waitFor("return !!document.querySelector('[data-testid=sidebar-container]');", 40000);
      await app.execute('history.pushState({}, "", "/settings"); window.dispatchEvent(new PopStateEvent("popstate", { state: {} }));');
      await app.waitFor("return !!document.querySelector('[data-testid=no-update-message], [data-testid=update-button]');", 20000);
      await sleep(1500); // a failure's toast comes with the same answer; give it time to show
      seen = await app.execute(\`return {
        status: [...document.querySelectorAll(".settings-container [data-testid]")].map((e) => e.textContent).join("|"),
        toasts: [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent),
      };\`);
    } finally {
      await app.close();
    }
    seen.log = app.log().split("\\n").filter((l) => /updat/i.test(l)).slice(-8);
    console.log("SEEN " + JSON.stringify(seen));
    process.exit(0);`;
    const run = startScript(release, ["--input-type=module", "-e", visit]);
    const { code } = await run.exited;
    assert.equal(code, 0, run.output());
    const line = run
      .output()
      .split("\n")
      .find((l) => l.startsWith("SEEN "));
    assert.ok(line, run.output());
    const seen = JSON.parse(line.slice(5));
    assert.match(seen.status, /No update available/);
    assert.deepEqual(seen.toasts, [], seen.log.join("\n"));
    await until(portsDown, "stand-ins stopped", 10000);
  },
);
