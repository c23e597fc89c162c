// Records into painted text: from the stand-in's write to the frame that
// shows the record's text in an editor on screen, for one stream and for 20
// concurrent streams (each into its own editor) at about 200 records/s.
// Prints p50 and p99 of each stage: native side to the page listener, the
// wait in the 300 ms batching window, and the editor's share (applying the
// batch and painting it), then the whole road.
// Run through bench/run-stream-paint-latency.sh (needs the test build and a display).
import { startApp, startServer } from "../tests/e2e/harness.mjs";

const RATE_INTERVAL_MS = 5; // 200 records/s per stream
const scenarios = [
  { name: "1 stream", streams: 1, records: 1000 },
  { name: "20 streams", streams: 20, records: 200 },
];

const standin = await startServer("suggestion-server.mjs");
const app = await startApp({ env: { ZORVI_PRODUCT_API_URL: standin.url } });
const quantile = (values, q) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};
const fmt = (v) => (Number.isFinite(v) ? v.toFixed(1).padStart(8) : "       -");
try {
  await app.hook("ai");
  await app.execute('window.__ZORVI_TEST__.ai.setAccessToken("bench-token");');
  console.log("scenario     records  stage                 p50_ms   p99_ms");
  for (const s of scenarios) {
    await fetch(standin.url + "/__control/scripts", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        default: {
          status: 200,
          steps: [
            { records: [{ type: "message_start" }] },
            { timed: { count: s.records, interval: RATE_INTERVAL_MS } },
            { records: [{ type: "message_stop" }] },
          ],
        },
      }),
    });
    const timings = await app.executeAsync(
      `const [streams, prefix, done] = arguments;
       window.__ZORVI_TEST__.ai.benchInsertions(streams, prefix).then(done, (e) => done(String(e)));`,
      s.streams,
      "bench-" + s.streams,
    );
    if (!Array.isArray(timings)) throw new Error("bench failed: " + timings);
    const stages = [
      ["native to page", timings.map((t) => t.received - t.sent)],
      ["batching window", timings.map((t) => t.released - t.received)],
      ["editor apply", timings.map((t) => t.applyMs)],
      ["editor apply+paint", timings.map((t) => t.editorMs)],
      ["whole road", timings.map((t) => t.painted - t.sent)],
    ];
    for (const [stage, values] of stages) {
      console.log(
        `${s.name.padEnd(12)} ${String(timings.length).padStart(7)}  ${stage.padEnd(20)} ${fmt(quantile(values, 0.5))} ${fmt(quantile(values, 0.99))}`,
      );
    }
  }
  await app.execute("window.__ZORVI_TEST__.ai.unmountBench();");
} finally {
  await app.close();
  await standin.stop();
}
