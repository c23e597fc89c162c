// What the host keeps of the events it delivered: the real program takes
// FLOODS answers of 200 MB of deltas into Ctrl+M from the suggestion stand-in,
// one after the other (each ends in the failure toast once the request's
// stream limit is reached). After start-up and after each flood, once things
// have been quiet for a while, prints the resident memory of the host (the
// program the driver started, without its web processes) and of its web
// process. Prints figures, asserts nothing.
// Run through bench/run-flood-memory.sh (needs the test build and a display).
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, startServer, sleep } from "../tests/e2e/harness.mjs";
import { processTree } from "../tests/e2e/process-tree.mjs";
import { CTRL, md, openDoc, p } from "../tests/e2e/ui-helpers.mjs";

const FLOODS = Number(process.env.FLOODS || 4);
const QUIET_MS = Number(process.env.QUIET_MS || 6000);
const FLOOD_LINES = 3200; // 64 KiB each: 200 MB
const FAILED = "The AI request failed: the answer broke off before its end";

const statusKb = (pid, field) => {
  const m = readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
  return m ? Number(m[1]) : NaN;
};
const children = (pid) =>
  readdirSync(`/proc/${pid}/task`).flatMap((t) =>
    readFileSync(`/proc/${pid}/task/${t}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number),
  );
const processName = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();
const mb = (kb) => `${(kb / 1024).toFixed(0).padStart(5)} MB`;

const standin = await startServer("suggestion-server.mjs");
const app = await startApp({ env: { ZORVI_PRODUCT_API_URL: standin.url } });
const control = (path, body) =>
  fetch(standin.url + path, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  }).then((r) => r.json());

try {
  // The host is what the driver this script started has started; its web process is one of the host's children.
  const driver = children(process.pid).find((pid) => processName(pid) === "WebKitWebDriver");
  const [host] = children(driver);
  const web = () => processTree(host).find((proc) => proc.name === "WebKitWebProcess")?.pid;
  const report = (what) => {
    const w = web();
    console.log(
      `${what.padEnd(18)} host: resident ${mb(statusKb(host, "VmRSS"))}, anonymous ${mb(statusKb(host, "RssAnon"))}` +
        (w ? `   web process: resident ${mb(statusKb(w, "VmRSS"))}` : ""),
    );
  };
  await app.hook("editor");
  await app.hook("ai");
  await app.execute(`window.__ZORVI_TEST__.ai.setAccessToken("bench-flood-token");`);
  const ws = join(app.home, "Documents", "ws");
  mkdirSync(ws, { recursive: true });
  const line = `${"word ".repeat(13107)}\n`; // 64 KiB

  const flood = async (n) => {
    await control("/__control/reset", {});
    await control("/__control/scripts", {
      queue: [
        {
          status: 200,
          steps: [
            { records: [{ type: "message_start" }] },
            { records: [md(line)], repeat: FLOOD_LINES },
            { records: [{ type: "message_stop" }] },
          ],
        },
      ],
    });
    const file = join(ws, `flood-${n}.json`);
    writeFileSync(file, JSON.stringify([p("Write a long text")]));
    await openDoc(app, file);
    await app.execute(
      `const h = window.__ZORVI_TEST__.editor; const e = h.editorOf(arguments[0]);
       h.ReactEditor.focus(e); h.Transforms.select(e, { anchor: { path: [0, 0], offset: 17 }, focus: { path: [0, 0], offset: 17 } });`,
      file,
    );
    const started = Date.now();
    await app.keys([CTRL, "m"]);
    await app.waitFor(
      `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]));`,
      20 * 60_000,
      FAILED,
    );
    const took = Math.round((Date.now() - started) / 1000);
    await app.execute(`window.__ZORVI_TEST__.ai.dismissToasts();`);
    await sleep(QUIET_MS);
    report(`after flood ${n} (${took} s)`);
  };

  await sleep(QUIET_MS);
  report("started");
  for (let n = 1; n <= FLOODS; n++) await flood(n);
} finally {
  await app.close();
  await standin.stop();
}
