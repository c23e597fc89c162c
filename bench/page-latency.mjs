// Records into the page: from the stand-in's write to the page listener, for
// one stream and for 20 concurrent streams, each at about 200 records/s.
// Prints p50 and p99 latency (system clock, 1 ms resolution on both sides) and
// the records per second that reached the page.
// Run through bench/run-page-latency.sh (needs the test build and a display).
import { execFileSync } from 'node:child_process';
import { startApp, startServer } from '../tests/e2e/harness.mjs';

const RATE_INTERVAL_MS = 5; // 200 records/s per stream
const scenarios = [
  { name: '1 stream', streams: 1, records: 1000 },
  { name: '20 streams', streams: 20, records: 200 },
];

const standin = await startServer('suggestion-server.mjs');
const timedScript = (records) => ({
  status: 200,
  steps: [
    { records: [{ type: 'message_start' }] },
    { timed: { count: records, interval: RATE_INTERVAL_MS } },
    { records: [{ type: 'message_stop' }] },
  ],
});

// The native side alone (stand-in to chunk handler), when its program is given.
if (process.env.STREAM_LATENCY_BIN) {
  await fetch(standin.url + '/__control/scripts', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ default: timedScript(1000) }),
  });
  const [n, p50, p99, max] = execFileSync(process.env.STREAM_LATENCY_BIN, [standin.url], { encoding: 'utf8' }).trim().split(' ');
  console.log('native side only (stand-in to chunk handler, 1 stream)');
  console.log(`records ${n}  p50_ms ${p50}  p99_ms ${p99}  max_ms ${max}`);
  console.log('into the page (stand-in to page listener)');
}
const app = await startApp({ env: { ZORVI_PRODUCT_API_URL: standin.url } });
try {
  await app.hook('bridge');
  const control = (path, body) =>
    fetch(standin.url + path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  console.log('scenario        records   p50_ms   p99_ms   max_ms  records/s');
  for (const s of scenarios) {
    await control('/__control/scripts', { default: timedScript(s.records) });
    const result = await app.executeAsync(
      `const [streams, done] = arguments;
       const bridge = window.__ZORVI_TEST__.bridge;
       // Both sides read the system clock in whole milliseconds (the page's
       // high-resolution clock is coarsened and its origin differs slightly).
       const now = () => Date.now();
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
         done({ latencies, first, last });
       }, (e) => done({ error: String(e) }));`,
      s.streams,
    );
    if (result.error) throw new Error(result.error);
    const sorted = [...result.latencies].sort((a, b) => a - b);
    const pct = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
    const rate = sorted.length / ((result.last - result.first) / 1000);
    console.log(
      `${s.name.padEnd(14)} ${String(sorted.length).padStart(8)} ${pct(50).toFixed(2).padStart(8)} ${pct(99).toFixed(2).padStart(8)} ${sorted[sorted.length - 1].toFixed(2).padStart(8)} ${rate.toFixed(0).padStart(10)}`,
    );
  }
} finally {
  await app.close();
  await standin.stop();
}
