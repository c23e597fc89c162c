// Records into the page: from the stand-in's write to the page listener, for
// one stream and for 20 concurrent streams, each at about 200 records/s.
// Prints p50 and p99 latency and the records per second that reached the page,
// per round, then min/median/max of each figure over the rounds.
// Both sides read the system clock to the microsecond: the stand-in through
// its high-resolution clock, the page through window.__benchNow(), which the
// benchmark's web process extension provides (bench/page_clock); without it
// the page falls back to Date.now() (whole milliseconds) and says so.
//
// The streams start once the page has settled after its start (sign-in check,
// first render, fonts), so they measure the road, not the page's own start.
//
// Environment: ZORVI_BIN the program; ZORVI_BIN_B a second one, run in turn
// with the first (A B A B ...) for paired figures; ZORVI_EMPTY_PAGE_BIN, a
// build that embeds an empty page (bench/build-bench.sh zorvi), run in turn
// as well (E): the same road with no page code at all, so what the page adds
// shows apart from what the road and the machine take; ROUNDS (default 3);
// SETTLE_MS, the wait after the page loads (default 3000).
// Run through bench/run-page-latency.sh (needs the test build and a display).
import { execFileSync } from "node:child_process";
import { startApp, startServer, BIN, sleep } from "../tests/e2e/harness.mjs";

const RATE_INTERVAL_MS = 5; // 200 records/s per stream
const ROUNDS = Number(process.env.ROUNDS || 3);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const scenarios = [
  { name: "1 stream", streams: 1, records: 1000 },
  { name: "20 streams", streams: 20, records: 200 },
];
const programs = [["A", BIN]];
if (process.env.ZORVI_BIN_B) programs.push(["B", process.env.ZORVI_BIN_B]);
if (process.env.ZORVI_EMPTY_PAGE_BIN) programs.push(["E", process.env.ZORVI_EMPTY_PAGE_BIN]);

const standin = await startServer("suggestion-server.mjs");
// One retry: a kept-alive connection the stand-in has just closed fails once.
const control = (path, body) => {
  const post = () =>
    fetch(standin.url + path, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  return post().catch(post);
};
const timedScript = (records) => ({
  status: 200,
  steps: [
    { records: [{ type: "message_start" }] },
    { timed: { count: records, interval: RATE_INTERVAL_MS } },
    { records: [{ type: "message_stop" }] },
  ],
});
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const f2 = (v) => v.toFixed(2);

// The native side alone (stand-in to chunk handler), when its program is given.
if (process.env.STREAM_LATENCY_BIN) {
  console.log("native side only (stand-in to chunk handler, 1 stream, this tree)");
  for (let round = 0; round < ROUNDS; round++) {
    await control("/__control/scripts", { default: timedScript(1000) });
    const [n, p50, p99, max] = execFileSync(process.env.STREAM_LATENCY_BIN, [standin.url], { encoding: "utf8" })
      .trim()
      .split(" ");
    console.log(`  round ${round + 1}: records ${n}  p50_ms ${p50}  p99_ms ${p99}  max_ms ${max}`);
  }
}

async function runScenarios(bin) {
  const app = await startApp({ bin, env: { ZORVI_PRODUCT_API_URL: standin.url } });
  const rows = [];
  try {
    // The empty page has the bridge only: its listeners are the bridge's own.
    const empty = bin === process.env.ZORVI_EMPTY_PAGE_BIN;
    if (!empty) await app.hook("bridge");
    await sleep(SETTLE_MS);
    for (const s of scenarios) {
      await control("/__control/scripts", { default: timedScript(s.records) });
      const result = await app.executeAsync(
        `const [streams, empty, done] = arguments;
         const bridge = empty ? window.__ZORVI_IPC__ : window.__ZORVI_TEST__.bridge;
         const fine = typeof window.__benchNow === 'function';
         const now = fine ? window.__benchNow : Date.now;
         const latencies = [];
         let first = Infinity, last = 0;
         const channels = Array.from({ length: streams }, (_, i) => 'bench-latency:' + i);
         Promise.all(channels.map((ch) => bridge.listen(ch, (e) => {
           if (e.payload.event_type !== 'update') return;
           const t = now();
           latencies.push(t - Number(e.payload.delta));
           first = Math.min(first, t);
           last = Math.max(last, t);
         }))).then(async (stops) => {
           await Promise.all(channels.map((ch) => bridge.invoke('insert_content', {
             messages: [], model: 'bench', accessToken: 'bench', listeningEventName: ch })));
           for (const stop of stops) await stop();
           done({ latencies, first, last, fine });
         }, (e) => done({ error: String(e) }));`,
        s.streams,
        empty,
      );
      if (result.error) throw new Error(result.error);
      const sorted = [...result.latencies].sort((a, b) => a - b);
      rows.push({
        scenario: s.name,
        records: sorted.length,
        p50: pct(sorted, 50),
        p99: pct(sorted, 99),
        max: sorted[sorted.length - 1],
        rate: sorted.length / ((result.last - result.first) / 1000),
        clock: result.fine ? "us" : "ms",
      });
    }
  } finally {
    await app.close();
  }
  return rows;
}

console.log("into the page (stand-in to page listener)");
for (const [label, bin] of programs) console.log(`  ${label}: ${bin}`);
console.log("round prog scenario      records   p50_ms   p99_ms   max_ms  records/s clock");
const all = [];
try {
  for (let round = 0; round < ROUNDS; round++) {
    for (const [label, bin] of programs) {
      for (const r of await runScenarios(bin)) {
        all.push({ label, ...r });
        console.log(
          `${String(round + 1).padStart(5)} ${label.padEnd(4)} ${r.scenario.padEnd(12)} ${String(r.records).padStart(8)} ${f2(r.p50).padStart(8)} ${f2(r.p99).padStart(8)} ${f2(r.max).padStart(8)} ${r.rate.toFixed(0).padStart(10)} ${r.clock}`,
        );
      }
    }
  }
} finally {
  await standin.stop();
}

console.log(`over ${ROUNDS} rounds: min/median/max`);
console.log("prog scenario      p50_ms               p99_ms               max_ms");
const mmm = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return `${f2(v[0])}/${f2(v[v.length >> 1])}/${f2(v[v.length - 1])}`;
};
for (const [label] of programs) {
  for (const s of scenarios) {
    const rows = all.filter((r) => r.label === label && r.scenario === s.name);
    console.log(
      `${label.padEnd(4)} ${s.name.padEnd(12)} ${mmm(rows.map((r) => r.p50)).padEnd(20)} ${mmm(rows.map((r) => r.p99)).padEnd(20)} ${mmm(rows.map((r) => r.max))}`,
    );
  }
}
