// Start-up figures of the program and of the bare WebKitGTK window, measured
// alternately in one run and printed side by side with their ratios. Run it
// through bench/run-startup.sh, which builds both and gives it a display; the
// header of that script explains what is measured and how.
//
//   node bench/startup/measure.mjs --app BIN --bare BIN --dist DIR
//        [--runs 10] [--warmup 1] [--settle 1000] [--verbose]
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { loadavg } from "node:os";
import { basename, join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { makeHome, freePort } from "../../tests/e2e/harness.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const STAMP_EXEC = join(HERE, "stamp-exec.sh");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { values: opts } = parseArgs({
  options: {
    app: { type: "string" },
    bare: { type: "string" },
    dist: { type: "string" },
    runs: { type: "string", default: "10" },
    warmup: { type: "string", default: "1" },
    settle: { type: "string", default: "1000" },
    verbose: { type: "boolean", default: false },
  },
});
for (const k of ["app", "bare", "dist"]) {
  if (!opts[k]) {
    console.error(`measure.mjs: --${k} is required`);
    process.exit(2);
  }
}
const RUNS = Number(opts.runs);
const WARMUP = Number(opts.warmup);
const SETTLE_MS = Number(opts.settle);
if (!(RUNS >= 1) || !(WARMUP >= 0) || !(SETTLE_MS >= 0)) {
  console.error("measure.mjs: --runs must be at least 1, --warmup and --settle at least 0");
  process.exit(2);
}

const PROGRAMS = {
  app: { label: "zorvi", args: [resolve(opts.app), "--automation"] },
  bare: { label: "bare window", args: [resolve(opts.bare), "--automation", resolve(opts.dist)] },
};

async function request(base, method, path, body, timeoutMs = 30000) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (json.value && json.value.error) throw new Error(`${method} ${path}: ${json.value.error}: ${json.value.message}`);
  return json.value;
}

// The process and every process below it (the WebKit network and web processes).
function processTree(pid) {
  const out = [];
  const walk = (p) => {
    let name;
    try {
      name = basename(readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0")[0]);
    } catch {
      return; // ended
    }
    out.push({ pid: p, name });
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      return;
    }
    for (const t of tasks) {
      let children = "";
      try {
        children = readFileSync(`/proc/${p}/task/${t}/children`, "utf8").trim();
      } catch {
        continue;
      }
      for (const c of children.split(/\s+/).filter(Boolean)) walk(Number(c));
    }
  };
  walk(pid);
  return out;
}

// kB figures of one process: its resident set, and the private part of it
// (pages no other process maps; unlike a proportional share it does not
// depend on what else runs on the machine).
function memoryOf(pid) {
  const field = (text, name) => {
    const m = new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text);
    return m ? Number(m[1]) : 0;
  };
  const rss = field(readFileSync(`/proc/${pid}/status`, "utf8"), "VmRSS");
  let priv = null;
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    priv = field(rollup, "Private_Clean") + field(rollup, "Private_Dirty");
  } catch {
    // not readable here: only RSS is reported
  }
  return { rss, priv };
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const NAV_TIMING = `
  const nav = performance.getEntriesByType("navigation")[0];
  if (document.readyState !== "complete" || !nav || !(nav.loadEventEnd > 0)) return null;
  return { origin: performance.timeOrigin, load: nav.loadEventStart, dcl: nav.domContentLoadedEventStart };`;

// Reads the wrapper's note: the program's process id and its exec time in ms since the epoch.
function readStamp(file) {
  const [pid, seconds] = readFileSync(file, "utf8").trim().split(/\s+/);
  return { pid: Number(pid), execMs: Number(seconds) * 1000 };
}

// Memory summed over the program's process tree, SETTLE_MS after its load event.
async function sampleMemory(pid) {
  await sleep(SETTLE_MS);
  const tree = processTree(pid);
  let rssKiB = 0;
  let privateKiB = 0;
  for (const p of tree) {
    try {
      const m = memoryOf(p.pid);
      rssKiB += m.rss;
      privateKiB = privateKiB === null || m.priv === null ? null : privateKiB + m.priv;
    } catch {
      // a process that ended meanwhile counts nothing
    }
  }
  return { tree, rssKiB, privateKiB, processes: tree.map((p) => p.name) };
}

// Ends what is left of a measured program, by process id, and removes its HOME.
async function cleanUp(tree, home) {
  for (const p of tree) if (alive(p.pid)) process.kill(p.pid, "SIGTERM");
  for (let i = 0; i < 40 && tree.some((p) => alive(p.pid)); i++) await sleep(50);
  for (const p of tree) if (alive(p.pid)) process.kill(p.pid, "SIGKILL");
  if (existsSync(home)) rmSync(home, { recursive: true, force: true });
}

function freshEnv() {
  const { home, env: homeEnv } = makeHome("zorvi-bench-");
  const stampFile = join(home, "exec-stamp");
  const env = {
    ...process.env,
    ...homeEnv,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    BENCH_STAMP_FILE: stampFile,
  };
  return { home, env, stampFile };
}

// One start of a program through WebKitWebDriver; the load event comes from the
// page's own navigation timing.
async function measureWithDriver(kind) {
  const program = PROGRAMS[kind];
  const { home, env, stampFile } = freshEnv();
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  driver.stdout.on("data", (d) => (output += d));
  driver.stderr.on("data", (d) => (output += d));
  const base = `http://127.0.0.1:${port}`;
  let sid = null;
  let tree = [];
  try {
    for (let i = 0; ; i++) {
      try {
        await fetch(base + "/status", { signal: AbortSignal.timeout(1000) });
        break;
      } catch {
        if (i > 200) throw new Error("WebKitWebDriver did not start: " + output);
        await sleep(25);
      }
    }
    const capabilities = { alwaysMatch: { "webkitgtk:browserOptions": { binary: STAMP_EXEC, args: program.args } } };
    sid = (await request(base, "POST", "/session", { capabilities }, 60000)).sessionId;

    let timing = null;
    for (const until = Date.now() + 60000; !timing; ) {
      timing = await request(base, "POST", `/session/${sid}/execute/sync`, { script: NAV_TIMING, args: [] });
      if (!timing) {
        if (Date.now() > until) throw new Error(`${program.label}: no load event within 60 s`);
        await sleep(20);
      }
    }
    const { pid, execMs } = readStamp(stampFile);
    tree = processTree(pid);
    const memory = await sampleMemory(pid);
    tree = memory.tree;
    const self = /load-event (\d+)/.exec(output);
    return {
      navStart: timing.origin - execMs,
      dcl: timing.origin + timing.dcl - execMs,
      load: timing.origin + timing.load - execMs,
      selfLoad: self ? Number(self[1]) / 1000 - execMs : null,
      ...memory,
    };
  } finally {
    if (sid) {
      try {
        await request(base, "DELETE", `/session/${sid}`, undefined, 5000);
      } catch {
        // the program may already have ended
      }
    }
    if (driver.exitCode === null) {
      const ended = new Promise((r) => driver.once("exit", r));
      driver.kill("SIGTERM");
      await Promise.race([ended, sleep(3000)]);
      if (driver.exitCode === null) driver.kill("SIGKILL");
    }
    await cleanUp(tree, home);
  }
}

// One start of the bare window on its own, without a driver: its own report of
// the load event is all there is. This shows what being driven costs.
async function measureBareAlone() {
  const { home, env, stampFile } = freshEnv();
  const child = spawn(STAMP_EXEC, [resolve(opts.bare), resolve(opts.dist)], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", () => {});
  let tree = [];
  try {
    let self = null;
    for (const until = Date.now() + 60000; !(self = /load-event (\d+)/.exec(output)); ) {
      if (child.exitCode !== null) throw new Error(`bare window exited with ${child.exitCode}`);
      if (Date.now() > until) throw new Error("bare window: no load event within 60 s");
      await sleep(10);
    }
    const { pid, execMs } = readStamp(stampFile);
    tree = processTree(pid);
    const memory = await sampleMemory(pid);
    tree = memory.tree;
    return { selfLoad: Number(self[1]) / 1000 - execMs, ...memory };
  } finally {
    if (child.exitCode === null && !tree.length) child.kill("SIGKILL");
    await cleanUp(tree, home);
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  const n = s.length;
  if (!n) return null;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};

const KINDS = {
  app: { label: "zorvi", run: () => measureWithDriver("app") },
  bare: { label: "bare", run: () => measureWithDriver("bare") },
  alone: { label: "bare, no driver", run: measureBareAlone },
};
const results = { app: [], bare: [], alone: [] };
const loadBefore = loadavg()[0];
for (let i = 0; i < WARMUP + RUNS; i++) {
  // Alternate the order, so that no program always runs right after the same other one.
  const order = i % 2 === 0 ? ["app", "bare", "alone"] : ["alone", "bare", "app"];
  for (const kind of order) {
    const r = await KINDS[kind].run();
    const counted = i >= WARMUP;
    if (counted) results[kind].push(r);
    if (opts.verbose) {
      const load = r.load ?? r.selfLoad;
      console.error(
        `${counted ? `run ${i - WARMUP + 1}` : "warm-up"} ${KINDS[kind].label}: load event ${load.toFixed(1)} ms, ` +
          `RSS ${(r.rssKiB / 1024).toFixed(1)} MiB, private ${((r.privateKiB ?? 0) / 1024).toFixed(1)} MiB (${r.processes.join(", ")})`,
      );
    }
  }
}
const loadAfter = loadavg()[0];

const rows = [
  ["exec → navigation start", "ms", (r) => r.navStart, 1],
  ["exec → DOMContentLoaded", "ms", (r) => r.dcl, 1],
  ["exec → load event", "ms", (r) => r.load, 1],
  ["  as the bare window saw it", "ms", (r) => r.selfLoad, 1],
  ["RSS after load, summed", "MiB", (r) => r.rssKiB, 1 / 1024],
  ["  private part of it", "MiB", (r) => r.privateKiB, 1 / 1024],
];
const W = [30, 13, 13, 12, 17];
const line = (cells) => cells.map((c, i) => (i === 0 ? String(c).padEnd(W[0]) : String(c).padStart(W[i]))).join("");
const show = (v, unit) => (v === null ? "-" : `${v.toFixed(1)} ${unit}`);
console.log(
  `Start-up of zorvi against a bare WebKitGTK window loading the same page: median of ${RUNS} run${RUNS > 1 ? "s" : ""}` +
    ` each, alternating${WARMUP ? ` after ${WARMUP} warm-up round${WARMUP > 1 ? "s" : ""}` : ""}; memory ${SETTLE_MS} ms` +
    " after the load event",
);
console.log(line(["", "zorvi", "bare", "zorvi/bare", "bare, no driver"]));
for (const [name, unit, get, scale] of rows) {
  const [a, b, c] = ["app", "bare", "alone"].map((k) => {
    const m = median(results[k].map(get));
    return m === null ? null : m * scale;
  });
  console.log(line([name, show(a, unit), show(b, unit), a !== null && b ? (a / b).toFixed(2) : "-", show(c, unit)]));
}
const range = (kind) => {
  const xs = results[kind].map((r) => r.load);
  return `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)} ms`;
};
console.log(`load event, fastest–slowest: zorvi ${range("app")}, bare ${range("bare")}`);
console.log(`processes summed: zorvi: ${results.app[0].processes.join(", ")}; bare: ${results.bare[0].processes.join(", ")}`);
console.log(`aim: zorvi/bare at most 1.20. 1-minute load average ${loadBefore.toFixed(1)} before, ${loadAfter.toFixed(1)} after`);
