// The window shell as the page meets it: the window, the embedded page, the
// command bridge and its refusals.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, sleep, WAIT_MS } from "./harness.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("the window main opens at 800 by 600 titled zorvi and shows the embedded page", async () => {
  const rect = await app.windowRect();
  assert.equal(rect.width, 800);
  assert.equal(rect.height, 600);
  assert.equal(app.windowTitle(), "zorvi");
  assert.equal(await app.title(), "Zorvi | Best writing assistant");
  // the window opens index.html; the router shows it as the home page
  assert.match(await app.url(), /^zorvi-app:\/\/localhost\/(index\.html)?$/);
  await app.waitFor("return !!document.querySelector('#root > *');");
  // The capture is the window at its size, with the page drawn in it: an
  // empty or black window has a colour or two, the start page many. A busy
  // machine may show the page's first frame a while after the page is there.
  let width, height, colours;
  for (const until = Date.now() + WAIT_MS; ; await sleep(200)) {
    const shot = await app.screenshot("shell-started");
    [width, height, colours] = execFileSync("identify", ["-format", "%w %h %k", shot], { encoding: "utf8" })
      .trim()
      .split(" ")
      .map(Number);
    if (colours >= 16 || Date.now() > until) break;
  }
  assert.deepEqual({ width, height }, { width: 800, height: 600 });
  assert.ok(colours >= 16, `the window shows ${colours} colours`);
});

test("commands: unknown names, the version, and the capability", async () => {
  const cases = [
    ["foo", {}, { ok: false, value: "Command foo not found" }],
    ["Insert_content", {}, { ok: false, value: "Command Insert_content not found" }],
    ["plugin:app|version", {}, { ok: true, value: "0.7.1" }],
    // granted by no permission set: refused before any plug-in sees it
    ["plugin:deep-link|get_current", {}, { ok: false }],
    ["plugin:window|close", {}, { ok: false }],
  ];
  for (const [cmd, args, expected] of cases) {
    const answer = await app.invoke(cmd, args);
    assert.equal(answer.ok, expected.ok, `${cmd}: ${JSON.stringify(answer)}`);
    if ("value" in expected) assert.equal(answer.value, expected.value, cmd);
    else assert.match(answer.value, /not allowed/, cmd);
  }
});

test("events reach every listener of their name, and stop after unlisten", async () => {
  const got = await app.executeAsync(`
    const done = arguments[0];
    const ipc = window.__ZORVI_IPC__;
    const seen = [];
    Promise.all([
      ipc.listen("e2e-echo", (e) => seen.push(["a", e.payload])),
      ipc.listen("e2e-echo", (e) => seen.push(["b", e.payload])),
    ]).then(async ([stopA]) => {
      await ipc.invoke("plugin:event|emit", { event: "e2e-echo", payload: { n: 1 } });
      await stopA();
      await ipc.invoke("plugin:event|emit", { event: "e2e-echo", payload: { n: 2 } });
      done(seen);
    }, (e) => done(String(e)));
  `);
  assert.deepEqual(got, [
    ["a", { n: 1 }],
    ["b", { n: 1 }],
    ["b", { n: 2 }],
  ]);
});

test("a frame is never loaded, so no script of it calls the bridge", async () => {
  // A frame's document, were it loaded, would mark itself in the top page and
  // try the bridge; our own page loaded in a frame would bring the bridge.
  // The shell refuses a frame's first document (and logs it); the content
  // policy refuses our own page as a frame (a policy violation of the page).
  const srcdoc =
    `<script>parent.__frames.push("srcdoc"); try { window.webkit.messageHandlers.zorvi.postMessage(JSON.stringify(` +
    `{key: 'guess', id: 1, cmd: 'plugin:event|emit', args: {event: 'e2e-frame', payload: 1}})); } catch (e) {}<\\/script>`;
  const cases = [
    { name: "srcdoc", attributes: { srcdoc }, refusedBy: "shell" },
    { name: "a blank page", attributes: { src: "about:blank" }, refusedBy: "shell" },
    { name: "our own page", attributes: { src: "zorvi-app://localhost/index.html" }, refusedBy: "policy" },
  ];
  await app.executeAsync(`
    const done = arguments[0];
    window.__frames = [];
    window.__frameEvents = [];
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.blockedURI));
    window.__ZORVI_IPC__.listen("e2e-frame", (e) => window.__frameEvents.push(e.payload)).then(() => done(true));
  `);
  const refusals = () => app.output().split("frame load refused").length - 1;
  for (const [index, c] of cases.entries()) {
    const id = `e2e-frame-${index}`;
    const before = { shell: refusals(), policy: await app.execute("return window.__violations.length;") };
    await app.execute(
      `const frame = document.createElement("iframe");
       for (const [k, v] of Object.entries(arguments[0])) frame.setAttribute(k, v);
       frame.id = arguments[1];
       document.body.appendChild(frame);`,
      c.attributes,
      id,
    );
    const count = async () =>
      c.refusedBy === "shell" ? refusals() : await app.execute("return window.__violations.length;");
    let now = await count();
    for (let i = 0; i < 200 && now === before[c.refusedBy]; i++) {
      await sleep(25);
      now = await count();
    }
    assert.equal(now, before[c.refusedBy] + 1, `${c.name}: the frame was not refused by the ${c.refusedBy}`);
    // An event of the top page, emitted now, comes after any the frame sent.
    const state = await app.executeAsync(
      `const [id, done] = arguments;
       const ipc = window.__ZORVI_IPC__;
       ipc.listen("e2e-frame-done", () => {
         const w = document.getElementById(id).contentWindow;
         done({
           ran: window.__frames.slice(),
           events: window.__frameEvents.slice(),
           bridgeInFrame: !!(w && w.__ZORVI_IPC__),
           content: w && w.document && w.document.documentElement ? w.document.documentElement.innerHTML : "",
         });
       }).then(() => ipc.invoke("plugin:event|emit", { event: "e2e-frame-done", payload: null }));`,
      id,
    );
    assert.deepEqual(
      state,
      { ran: [], events: [], bridgeInFrame: false, content: "<head></head><body></body>" },
      c.name,
    );
  }
});
