// Start-up figures of the program and of the bare WebKitGTK window, measured
// alternately in one run and printed side by side with their ratios. Run it
// through bench/run-startup.sh, which builds both and gives it a display; the
// header of that script explains what is measured and how.
//
//   node bench/startup/measure.mjs --app BIN --bare BIN --dist DIR [--runs 10] [--warmup 1] [--verbose]
import { spawn } from "node:child_process";
import { readFileSync, rmSync, existsSync } from "node:fs";
import { loadavg } from "node:os";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { alive, endDriver, freePort, makeHome, request, sleep, startDriver } from "../../tests/e2e/harness.mjs";
import { processTree } from "../../tests/e2e/process-tree.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const STAMP_EXEC = join(HERE, "stamp-exec.sh");

// The program tree counts as idle once it used at most IDLE_TICKS clock ticks
// of CPU time over the last IDLE_WINDOW_MS.
const POLL_MS = 100;
const IDLE_WINDOW_MS = 500;
const IDLE_TICKS = 2;
const TICK_MS = 10; // /proc counts CPU time in 1/100 s on Linux
const START_TIMEOUT_MS = 60000;
const ATTEMPTS = 3;

const { values: opts } = parseArgs({
  options: {
    app: { type: "string" },
    bare: { type: "string" },
    dist: { type: "string" },
    runs: { type: "string", default: "10" },
    warmup: { type: "string", default: "1" },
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
if (!Number.isInteger(RUNS) || RUNS < 1 || !Number.isInteger(WARMUP) || WARMUP < 0) {
  console.error("measure.mjs: --runs must be a whole number of at least 1, --warmup at least 0");
  process.exit(2);
}

const PROGRAMS = {
  app: { label: "zorvi", args: [resolve(opts.app), "--automation"] },
  bare: { label: "bare", args: [resolve(opts.bare), "--automation", resolve(opts.dist)] },
};

// CPU time (user + system, clock ticks) used so far by the processes of a tree.
function cpuTicks(tree) {
  let ticks = 0;
  for (const p of tree) {
    try {
      const stat = readFileSync(`/proc/${p.pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // ended
    }
  }
  return ticks;
}

// kB figures of one process: its resident set, and the anonymous part of it
// (heaps, JIT code, the page's own memory: what is not a mapped file). Unlike
// private or proportional shares, neither depends on which other processes on
// the machine map the same libraries.
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => {
    const m = new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status);
    return m ? Number(m[1]) : 0;
  };
  return { rss: field("VmRSS"), anon: field("RssAnon") };
}

// Reads the wrapper's note: the program's process id and its exec time in ms since the epoch.
function readStamp(file) {
  const [pid, seconds] = readFileSync(file, "utf8").trim().split(/\s+/);
  return { pid: Number(pid), execMs: Number(seconds) * 1000 };
}

// Waits until the program has a web process and its tree has gone idle; then
// samples the tree's memory.
async function waitIdleAndSample(pid, child) {
  const history = [];
  for (const until = Date.now() + START_TIMEOUT_MS; ;) {
    if (child.exitCode !== null) throw new Error(`the program exited with ${child.exitCode}`);
    const tree = processTree(pid);
    history.push(cpuTicks(tree));
    const window = IDLE_WINDOW_MS / POLL_MS;
    const hasWebProcess = tree.some((p) => p.name === "WebKitWebProcess");
    if (hasWebProcess && history.length > window && history.at(-1) - history.at(-1 - window) <= IDLE_TICKS) {
      const sampledAt = Date.now();
      let rssKiB = 0;
      let anonKiB = 0;
      const each = [];
      for (const p of tree) {
        try {
          const m = memoryOf(p.pid);
          rssKiB += m.rss;
          anonKiB += m.anon;
          each.push(`${p.name} ${(m.rss / 1024).toFixed(1)}`);
        } catch {
          // a process that ended meanwhile counts nothing
        }
      }
      const cpuMs = history.at(-1) * TICK_MS;
      return { sampledAt, cpuMs, rssKiB, anonKiB, each, processes: tree.map((p) => p.name) };
    }
    if (Date.now() > until) throw new Error(`the program did not go idle within ${START_TIMEOUT_MS / 1000} s`);
    await sleep(POLL_MS);
  }
}

const NAV_TIMING = `
  const nav = performance.getEntriesByType("navigation")[0];
  if (document.readyState !== "complete" || !nav || !(nav.loadEventEnd > 0)) return null;
  return { origin: performance.timeOrigin, load: nav.loadEventStart, loadEnd: nav.loadEventEnd,
           dcl: nav.domContentLoadedEventStart };`;

// Reads the page's navigation timing through a WebKitWebDriver attached to the
// running program's inspector port.
async function readTiming(inspectorPort, env) {
  const webdriver = await startDriver(env, [`--target=127.0.0.1:${inspectorPort}`]);
  const { base } = webdriver;
  let sid = null;
  try {
    sid = (await request(base, "POST", "/session", { capabilities: {} }, 60000)).sessionId;
    return await request(base, "POST", `/session/${sid}/execute/sync`, { script: NAV_TIMING, args: [] }, 30000);
  } finally {
    await endDriver(webdriver, sid, 5000);
  }
}

// One start of a program under a fresh HOME. Nothing is attached to it while it
// starts: once it has gone idle, its memory is sampled, and only then is a
// driver attached to read when the page's load event fired.
async function startOnce(kind) {
  const program = PROGRAMS[kind];
  const { home, env: homeEnv } = makeHome("zorvi-bench-");
  const stampFile = join(home, "exec-stamp");
  const inspectorPort = await freePort();
  const env = {
    ...process.env,
    ...homeEnv,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    BENCH_STAMP_FILE: stampFile,
  };
  const child = spawn(STAMP_EXEC, program.args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", () => {});
  let tree = [];
  try {
    while (!existsSync(stampFile) || !readFileSync(stampFile, "utf8").endsWith("\n")) {
      if (child.exitCode !== null) throw new Error(`${program.label} exited with ${child.exitCode}`);
      await sleep(5);
    }
    const { pid, execMs } = readStamp(stampFile);
    const memory = await waitIdleAndSample(pid, child);
    tree = processTree(pid);
    const timing = await readTiming(inspectorPort, env);
    if (!timing || timing.origin + timing.loadEnd > memory.sampledAt) return null; // idle before the load: again
    const self = /load-event (\d+)/.exec(output);
    return {
      navStart: timing.origin - execMs,
      dcl: timing.origin + timing.dcl - execMs,
      load: timing.origin + timing.load - execMs,
      selfLoad: self ? Number(self[1]) / 1000 - execMs : null,
      ...memory,
    };
  } finally {
    if (!tree.length) tree = processTree(child.pid);
    for (const p of tree) if (alive(p.pid)) process.kill(p.pid, "SIGTERM");
    for (let i = 0; i < 40 && tree.some((p) => alive(p.pid)); i++) await sleep(50);
    for (const p of tree) if (alive(p.pid)) process.kill(p.pid, "SIGKILL");
    rmSync(home, { recursive: true, force: true });
  }
}

let restarts = 0;
async function measure(kind) {
  for (let attempt = 1; ; attempt++) {
    const r = await startOnce(kind);
    if (r) return r;
    restarts++;
    if (attempt === ATTEMPTS) {
      throw new Error(`${PROGRAMS[kind].label}: went idle before its load event in ${ATTEMPTS} starts in a row`);
    }
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  const n = s.length;
  if (!n) return null;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};

const results = { app: [], bare: [] };
const loadBefore = loadavg()[0];
for (let i = 0; i < WARMUP + RUNS; i++) {
  // Flip the order each round, so that neither program always starts first.
  const order = i % 2 === 0 ? ["app", "bare"] : ["bare", "app"];
  for (const kind of order) {
    const r = await measure(kind);
    const counted = i >= WARMUP;
    if (counted) results[kind].push(r);
    if (opts.verbose) {
      console.error(
        `${counted ? `run ${i - WARMUP + 1}` : "warm-up"} ${PROGRAMS[kind].label}: load event ${r.load.toFixed(1)} ms, ` +
          `CPU ${r.cpuMs} ms, RSS ${(r.rssKiB / 1024).toFixed(1)} MiB, anonymous ${(r.anonKiB / 1024).toFixed(1)} MiB ` +
          `(RSS of ${r.each.join(", ")} MiB)`,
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
  ["CPU time until idle, summed", "ms", (r) => r.cpuMs, 1],
  ["RSS after load, summed", "MiB", (r) => r.rssKiB, 1 / 1024],
  ["  anonymous part of it", "MiB", (r) => r.anonKiB, 1 / 1024],
];
const W = [30, 13, 13, 12];
const line = (cells) => cells.map((c, i) => (i === 0 ? String(c).padEnd(W[0]) : String(c).padStart(W[i]))).join("");
const show = (v, unit) => (v === null ? "-" : `${v.toFixed(1)} ${unit}`);
console.log(
  `Start-up of zorvi against a bare WebKitGTK window loading the same page: median of ${RUNS} start${RUNS > 1 ? "s" : ""}` +
    ` each, alternating${WARMUP ? `, after ${WARMUP} warm-up round${WARMUP > 1 ? "s" : ""}` : ""}`,
);
console.log(line(["", "zorvi", "bare", "zorvi/bare"]));
for (const [name, unit, get, scale] of rows) {
  const [a, b] = ["app", "bare"].map((k) => {
    const m = median(results[k].map(get));
    return m === null ? null : m * scale;
  });
  console.log(line([name, show(a, unit), show(b, unit), a !== null && b ? (a / b).toFixed(2) : "-"]));
}
const range = (kind) => {
  const xs = results[kind].map((r) => r.load);
  return `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)} ms`;
};
console.log(`load event, fastest–slowest: zorvi ${range("app")}, bare ${range("bare")}`);
console.log(
  `processes summed: zorvi: ${results.app[0].processes.join(", ")}; bare: ${results.bare[0].processes.join(", ")}`,
);
if (restarts) console.log(`starts repeated because the program went idle before its load event: ${restarts}`);
console.log(
  `aim: zorvi/bare at most 1.20. 1-minute load average ${loadBefore.toFixed(1)} before, ${loadAfter.toFixed(1)} after`,
);
