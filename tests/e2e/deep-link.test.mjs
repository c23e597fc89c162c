// A second launch of the program hands its deep link to the running one: the
// page's listener on "deep-link://new-url" receives it, the window is asked for
// focus, and the second process ends with code 0 without a window or a log line.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, statSync, readFileSync } from "node:fs";
import { startApp, sleep, WAIT_MS } from "./harness.mjs";

let app;
before(async () => {
  app = await startApp();
  // One listener for the whole file; every link it receives is kept in order.
  await app.executeAsync(`
    const done = arguments[0];
    window.__deepLinks = [];
    window.__ZORVI_IPC__.listen("deep-link://new-url", (e) => window.__deepLinks.push(e.payload))
      .then(() => done(true), (e) => done(String(e)));
  `);
  // The interface's start (session check, update check) writes records of its
  // own; the tests count records from when the log has gone quiet.
  let size = -1;
  for (let quietSince = Date.now(), end = Date.now() + 15000; Date.now() < end; await sleep(100)) {
    const now = existsSync(app.logPath) ? statSync(app.logPath).size : 0;
    if (now !== size) [size, quietSince] = [now, Date.now()];
    else if (Date.now() - quietSince >= 1500) break;
  }
});
after(async () => {
  await app?.close();
});

/**
 * Starts the program a second time, as the desktop would; resolves {code, out}.
 * It gets a display that does not exist: a launch that got as far as opening a
 * window would fail there instead of ending with code 0.
 */
function secondLaunch(args) {
  const env = { ...process.env, ...app.env, DISPLAY: ":9999" };
  delete env.WAYLAND_DISPLAY;
  return new Promise((resolve, reject) => {
    const child = spawn(app.bin, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (out += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the second launch did not end: ${out}`));
    }, WAIT_MS);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, out });
    });
  });
}

function logState() {
  if (!existsSync(app.logPath)) return { exists: false };
  const st = statSync(app.logPath);
  return { exists: true, size: st.size, mtimeMs: st.mtimeMs, text: readFileSync(app.logPath, "utf8") };
}

const record = (list) =>
  `[zorvi_lib][DEBUG] [single-instance] ### a new app instance was opened with ${list} and the deep link event was already triggered`;

async function waitForOutput(text, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  while (!app.output().includes(text)) {
    if (Date.now() > until) throw new Error(`not in the program's output: ${text}\n${app.output()}`);
    await sleep(50);
  }
}

const count = (text, part) => text.split(part).length - 1;
const FOCUS = "focus requested for window main";

/** Waits until the program has logged `n` focus requests in all. */
async function waitForFocusCount(n, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  while (count(app.output(), FOCUS) < n && Date.now() < until) await sleep(50);
  return count(app.output(), FOCUS);
}

test("a sign-in link handed over reaches the page, and the window is asked for focus", async () => {
  const log = logState();
  const focusBefore = count(app.output(), FOCUS);

  const second = await secondLaunch(["zorvi://auth/callback?code=abc"]);
  assert.equal(second.code, 0, second.out);
  assert.doesNotMatch(second.out, /\[zorvi_/, "the second launch writes no log line");

  const links = await app.waitFor("return window.__deepLinks.length > 0 && window.__deepLinks;");
  assert.deepEqual(links, [["zorvi://auth/callback?code=abc"]]);

  await waitForOutput(record(`["${app.bin}", "zorvi://auth/callback"]`));
  assert.equal(await waitForFocusCount(focusBefore + 1), focusBefore + 1);
  assert.ok(!app.output().includes("code=abc"), "the sign-in code is not logged");

  // The file grew only by the running instance's two records: the second launch wrote nothing.
  // (The page's own records of handling the link are the running instance's too.)
  const after = logState();
  assert.ok(after.exists && log.exists);
  assert.ok(after.text.startsWith(log.text), "the earlier lines stay as they were");
  const added = after.text
    .slice(log.text.length)
    .split("\n")
    .filter((line) => line && !/\]\[webview[:\]]/.test(line));
  assert.equal(added.length, 2, added.join("\n"));
  assert.ok(added[0].endsWith(record(`["${app.bin}", "zorvi://auth/callback"]`)), added[0]);
  assert.ok(added[1].endsWith(`[zorvi_shell::webview][DEBUG] ${FOCUS}`), added[1]);
});

test("launches that carry no single link of our scheme send no event but still log and focus", async () => {
  const cases = [
    [[], `["${app.bin}"]`],
    // Every argument is logged without its query and fragment, whatever its form.
    [["https://example.com/cb?code=1"], `["${app.bin}", "https://example.com/cb"]`],
    [["--url=zorvi://auth?code=leaked-code"], `["${app.bin}", "--url=zorvi://auth"]`],
    [["zorvi%3A//leaked-user@auth/callback%3Fcode=leaked-code"], `["${app.bin}", "zorvi%3A//auth/callback"]`],
    // The hand-over splits at "|" also inside a query: whatever follows a
    // link's query may be part of it, so none of it is logged.
    [["zorvi://auth/callback?code=2", "--more"], `["${app.bin}", "zorvi://auth/callback"]`],
    [["zorvi://auth/callback?code=a|b"], `["${app.bin}", "zorvi://auth/callback"]`],
    [["zorvi://auth?state=a|code=leaked-code"], `["${app.bin}", "zorvi://auth"]`],
    [["zorvi://auth#state=a|verifier=leaked-verifier"], `["${app.bin}", "zorvi://auth"]`],
    [["not a link"], `["${app.bin}", "not a link"]`],
  ];
  await app.execute("window.__deepLinks.length = 0;");
  for (const [args, list] of cases) {
    const focus = count(app.output(), FOCUS);
    const second = await secondLaunch(args);
    assert.equal(second.code, 0, `${JSON.stringify(args)}: ${second.out}`);
    await waitForOutput(record(list));
    assert.equal(await waitForFocusCount(focus + 1), focus + 1, JSON.stringify(args));
  }
  assert.ok(!/leaked-|code=a|code=1|code=2/.test(app.output()), "a query part reached the log");
  // A last link: the page's events arrive in order, so only it may be there.
  const last = await secondLaunch(["ZORVI://auth/callback?code=last"]);
  assert.equal(last.code, 0, last.out);
  const links = await app.waitFor("return window.__deepLinks.length > 0 && window.__deepLinks;");
  assert.deepEqual(links, [["zorvi://auth/callback?code=last"]]);
});
