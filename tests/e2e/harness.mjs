// End-to-end harness: starts the real program (the test build) through
// WebKitWebDriver under a fresh temporary HOME and XDG folders, and drives the
// page with plain W3C WebDriver requests.
//
//   const app = await startApp();
//   const version = await app.invoke("plugin:app|version");
//   await app.screenshot("started");
//   await app.close();
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import {
  mkdtempSync,
  mkdirSync,
  chmodSync,
  copyFileSync,
  existsSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { connect, createServer } from "node:net";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// With ZORVI_E2E_OWN_DISPLAY=1 each test file (a process of its own under
// `node --test`) draws on an X server of its own, so that files can run side
// by side: programs that share a display take one another's place there.
if (process.env.ZORVI_E2E_OWN_DISPLAY === "1") {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((done, fail) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) done(text.trim());
    });
    xvfb.once("exit", (code) => fail(new Error(`Xvfb ended (${code}) before it opened a display`)));
  });
  xvfb.stdio[3].destroy();
  xvfb.unref();
  process.on("exit", () => xvfb.kill("SIGTERM"));
  process.env.DISPLAY = `:${display}`;
  delete process.env.XAUTHORITY;
}
export const BIN = process.env.ZORVI_BIN || join(ROOT, "build-test/zorvi");
export const ARTIFACTS = process.env.ZORVI_ARTIFACTS || join(ROOT, "test-artifacts");
export const IDENTIFIER = process.env.ZORVI_IDENTIFIER || "io.zorvi.app";
// The same program built at 0.8.0, and the secret key whose public half the
// test build trusts: what the update tests offer and sign (scripts/test.sh makes both).
export const NEXT_BIN = process.env.ZORVI_NEXT_BIN || join(ROOT, "build-test/next/zorvi");
export const UPDATE_TEST_KEY = process.env.ZORVI_UPDATE_TEST_KEY || join(ROOT, "build-test/update-test.key");

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolvePort(port));
    });
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// How long a wait for what should come may take: far above what a loaded
// machine needs, so that only what never comes fails.
export const WAIT_MS = 60000;

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already ended
  }
}

/** Processes whose environment has HOME=home (the programs a test started). */
function processesWithHome(home) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (env.includes(`HOME=${home}`)) out.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return out;
}

/** Whether something accepts connections on the port of 127.0.0.1. */
export function listening(port) {
  return new Promise((done) => {
    const socket = connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });
}

/**
 * The processes started from the file at `path` other than `oldPid`, once
 * there is one (a restart after an update), or [] after two minutes. The old
 * process runs a replaced file, so only one started from the new file matches.
 */
export async function restartedFrom(path, oldPid) {
  let pids = [];
  for (let i = 0; i < 2400 && pids.length === 0; i++) {
    pids = processesRunning(path).filter((pid) => pid !== oldPid);
    if (pids.length === 0) await sleep(50);
  }
  return pids;
}

/** Ends each of `pids` (the processes a restart started) with the signal `name`, unless it has ended already. */
export function endProcesses(pids, name = "SIGTERM") {
  for (const pid of pids) signal(pid, name);
}

/**
 * A fresh temporary folder holding a copy of the test build as "zorvi", for
 * the tests in which the program replaces its own executable: the build stays
 * as it is. With `withNext` the 0.8.0 build is copied in beside it as
 * "zorvi-0.8.0" (nextPath). `original` and `next` are the two files' bytes;
 * remove() removes the folder.
 */
export function installCopy(prefix, { withNext = false } = {}) {
  assert.ok(existsSync(NEXT_BIN), `the 0.8.0 build is missing: ${NEXT_BIN} (scripts/test.sh builds it)`);
  assert.ok(
    existsSync(UPDATE_TEST_KEY),
    `the update test key is missing: ${UPDATE_TEST_KEY} (scripts/test.sh makes it)`,
  );
  const work = mkdtempSync(join(tmpdir(), prefix));
  const installed = join(work, "zorvi");
  copyFileSync(BIN, installed);
  chmodSync(installed, 0o755);
  const nextPath = join(work, "zorvi-0.8.0");
  if (withNext) copyFileSync(NEXT_BIN, nextPath);
  return {
    work,
    installed,
    nextPath,
    original: readFileSync(installed),
    next: withNext ? readFileSync(nextPath) : null,
    remove: () => rmSync(work, { recursive: true, force: true }),
  };
}

/** Processes whose executable is the file at `path` itself (not a replaced, deleted file). */
export function processesRunning(path) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path) pids.push(Number(entry));
    } catch {
      // gone, or not ours
    }
  }
  return pids;
}

/** Whether the process `pid` still runs. */
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Whether the process `pid` has ended within `timeoutMs`. */
export async function ended(pid, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (alive(pid) && Date.now() < until) await sleep(25);
  return !alive(pid);
}

/** A fresh HOME with the XDG folders inside it; the runtime folder is 0700. */
export function makeHome(prefix = "zorvi-e2e-") {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, ".run"),
  };
  for (const k of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"]) {
    mkdirSync(env[k], { recursive: true });
  }
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  return { home, env };
}

/** Starts a stand-in server from standins/ on a free port; resolves when it listens. */
export async function startServer(file, { env = {}, args = [] } = {}) {
  const path = file.includes("/") ? file : join(ROOT, "standins", file);
  const child = spawn(process.execPath, [path, ...args], {
    env: { ...process.env, PORT: "0", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  const port = await new Promise((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`${file} did not start: ${out}`)), WAIT_MS);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        res(Number(m[1]));
      }
    });
    child.stderr.on("data", (d) => (out += d));
    child.on("exit", (code) => rej(new Error(`${file} exited ${code}: ${out}`)));
  });
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    child,
    output: () => out,
    stop: () =>
      new Promise((r) => {
        if (child.exitCode !== null) return r();
        child.once("exit", r);
        child.kill("SIGTERM");
      }),
  };
}

/**
 * One W3C WebDriver request to the driver at `base`: the answer's value, or an
 * error that carries the driver's own (`webdriver`). With `timeoutMs` the
 * request is given up after that long.
 */
export async function request(base, method, path, body, timeoutMs) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (json.value && json.value.error) {
    const err = new Error(`${method} ${path}: ${json.value.error}: ${json.value.message}`);
    err.webdriver = json.value;
    throw err;
  }
  return json.value;
}

/**
 * Starts a WebKitWebDriver on a free port (`args` after the port) and resolves
 * once it answers: { driver (the child process), base (its address), output }.
 */
export async function startDriver(env, args = []) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, ...args], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  driver.stdout.on("data", (d) => (output += d));
  driver.stderr.on("data", (d) => (output += d));
  const base = `http://127.0.0.1:${port}`;
  for (const until = Date.now() + WAIT_MS; ;) {
    try {
      await fetch(base + "/status", { signal: AbortSignal.timeout(1000) });
      break;
    } catch {
      if (Date.now() > until) {
        driver.kill("SIGKILL");
        throw new Error("WebKitWebDriver did not start: " + output);
      }
      await sleep(25);
    }
  }
  return { driver, base, output: () => output };
}

/**
 * Ends the session `sid` of a driver from startDriver (when there is one; the
 * program may have ended already), then the driver itself: SIGTERM, and
 * SIGKILL if it has not ended 3 s later. `timeoutMs` bounds the session's end.
 */
export async function endDriver({ driver, base }, sid, timeoutMs) {
  if (sid) {
    try {
      await request(base, "DELETE", `/session/${sid}`, undefined, timeoutMs);
    } catch {
      // the program may already have ended
    }
  }
  if (driver.exitCode === null) {
    const exited = new Promise((r) => driver.once("exit", r));
    driver.kill("SIGTERM");
    await Promise.race([exited, sleep(3000)]);
    if (driver.exitCode === null) driver.kill("SIGKILL");
  }
}

/**
 * Starts the program through WebKitWebDriver.
 * options: env (added to the program's environment), args (program arguments
 * after --automation), home (reuse a HOME from makeHome), bin (executable).
 */
export async function startApp(options = {}) {
  const { home, env: homeEnv } = options.home || makeHome();
  const env = {
    ...process.env,
    ...homeEnv,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    ...(options.env || {}),
  };
  const webdriver = await startDriver(env);
  const { driver, base, output } = webdriver;
  const bin = options.bin || BIN;
  const session = await request(base, "POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: bin, args: ["--automation", ...(options.args || [])] },
      },
    },
  });
  const sid = session.sessionId;
  const s = (path) => `/session/${sid}${path}`;

  const app = {
    home,
    env: homeEnv,
    bin,
    logPath: join(homeEnv.XDG_DATA_HOME, IDENTIFIER, "logs", "zorvi.log"),
    output,
    log: () => (existsSync(app.logPath) ? readFileSync(app.logPath, "utf8") : ""),

    /** Runs a function body in the page and returns what it returns. */
    execute: (body, ...args) => request(base, "POST", s("/execute/sync"), { script: body, args }),
    /** Runs a function body whose last argument is the callback to call with the result. */
    executeAsync: (body, ...args) => request(base, "POST", s("/execute/async"), { script: body, args }),

    /** Calls a bridge command from the page: {ok, value}. */
    invoke: (cmd, args = {}) =>
      app.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__ZORVI_IPC__.invoke(cmd, args).then(
           (value) => done({ ok: true, value }),
           (value) => done({ ok: false, value }));`,
        cmd,
        args,
      ),

    /** Polls a function body until it returns a truthy value. */
    async waitFor(body, timeoutMs = WAIT_MS, ...args) {
      const until = Date.now() + timeoutMs;
      let last;
      for (;;) {
        try {
          last = await app.execute(body, ...args);
          if (last) return last;
        } catch (e) {
          last = e;
        }
        if (Date.now() > until) throw new Error(`waitFor timed out: ${body} (last: ${last})`);
        await sleep(50);
      }
    },

    /** Waits until the test hook `name` of the test build is loaded. */
    hook: (name, timeoutMs = WAIT_MS) =>
      app.waitFor(`return !!(window.__ZORVI_TEST__ && window.__ZORVI_TEST__[${JSON.stringify(name)}]);`, timeoutMs),

    title: () => request(base, "GET", s("/title")),
    url: () => request(base, "GET", s("/url")),
    windowRect: () => request(base, "GET", s("/window/rect")),
    findElement: (css) => request(base, "POST", s("/element"), { using: "css selector", value: css }),
    click: async (css) => {
      const el = await app.findElement(css);
      const id = Object.values(el)[0];
      return request(base, "POST", s(`/element/${id}/click`), {});
    },

    /** Sends key strokes: each entry a character or a WebDriver key ("\uE009" Control). */
    async keys(sequence) {
      const actions = [];
      const down = [];
      for (const k of sequence) {
        if (k.length === 1 && k >= "\uE000" && k <= "\uF8FF") {
          actions.push({ type: "keyDown", value: k });
          down.push(k);
        } else {
          for (const ch of k) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
        }
      }
      for (const k of down.reverse()) actions.push({ type: "keyUp", value: k });
      await request(base, "POST", s("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
      await request(base, "DELETE", s("/actions"));
    },

    /**
     * Performs W3C input actions (pointer, key, pause sources), then releases
     * everything held, unless `release` is false (a later call goes on from there).
     */
    async actions(sources, { release = true } = {}) {
      await request(base, "POST", s("/actions"), { actions: sources });
      if (release) await request(base, "DELETE", s("/actions"));
    },

    /** The program's process id (a child of the driver). */
    pid() {
      const children = readFileSync(`/proc/${driver.pid}/task/${driver.pid}/children`, "utf8").trim().split(/\s+/);
      for (const c of children) {
        try {
          const argv0 = readFileSync(`/proc/${c}/cmdline`, "utf8").split("\0")[0];
          if (argv0 === bin) return Number(c);
        } catch {
          // gone
        }
      }
      return null;
    },

    /** The X window id of the program's window "main". */
    windowId() {
      const pid = app.pid();
      const out = execFileSync("xdotool", ["search", "--all", "--pid", String(pid), "--name", "^zorvi$"], {
        encoding: "utf8",
      });
      // The program may own other, unmapped windows of the same name (one is
      // made during a pointer drag); the main window is the one on screen.
      const ids = out.trim().split("\n");
      const shown = ids.filter((id) => {
        try {
          return /Map State:\s*IsViewable/.test(execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }));
        } catch {
          return false;
        }
      });
      return (shown.length ? shown : ids).pop();
    },

    /** Asks the window "main" to close, as the window manager's close button does. */
    closeWindow() {
      execFileSync(join(dirname(bin), "tests", "e2e_close_window"), [app.windowId()]);
    },

    /** The window manager's title of the window "main". */
    windowTitle: () => execFileSync("xdotool", ["getwindowname", app.windowId()], { encoding: "utf8" }).trim(),

    /** Saves a PNG of the real window under test-artifacts/ and returns its path. */
    async screenshot(name) {
      await sleep(300); // let the last frame reach the screen
      mkdirSync(ARTIFACTS, { recursive: true });
      const file = join(ARTIFACTS, `${name}.png`);
      execFileSync("import", ["-window", app.windowId(), file]);
      return file;
    },

    async close() {
      let pid = null;
      try {
        pid = app.pid();
      } catch {
        // the driver has gone already
      }
      await endDriver(webdriver, sid);
      // Nothing started in this HOME may outlive the session (the program, or
      // one it restarted): it would hold the driver's output pipes, and a later
      // test could hand over to it.
      const left = new Set(processesWithHome(home));
      if (pid && alive(pid)) left.add(pid);
      for (const p of left) signal(p, "SIGTERM");
      for (let i = 0; i < 40 && [...left].some(alive); i++) await sleep(50);
      for (const p of left) if (alive(p)) signal(p, "SIGKILL");
      driver.stdout.destroy();
      driver.stderr.destroy();
    },
  };

  await app.waitFor("return document.readyState === 'complete' && !!window.__ZORVI_IPC__;");
  return app;
}
