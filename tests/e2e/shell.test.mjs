// The window shell as the page meets it: the window, the embedded page, the
// command bridge and its refusals.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";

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
  const shot = await app.screenshot("shell-started");
  assert.ok(shot.endsWith(".png"));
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

test("a call from an iframe, without this page's bridge, is refused", async () => {
  const result = await app.executeAsync(`
    const done = arguments[0];
    const frame = document.createElement("iframe");
    frame.srcdoc = "<script>try { window.webkit.messageHandlers.zorvi.postMessage(JSON.stringify({key: 'guess', id: 1, cmd: 'plugin:event|emit', args: {event: 'e2e-frame', payload: 1}})); } catch (e) {}<\\/script>";
    const ipc = window.__ZORVI_IPC__;
    let received = false;
    ipc.listen("e2e-frame", () => { received = true; }).then(() => {
      document.body.appendChild(frame);
      setTimeout(() => done({ received, bridgeInFrame: !!(frame.contentWindow && frame.contentWindow.__ZORVI_IPC__) }), 1000);
    });
  `);
  assert.deepEqual(result, { received: false, bridgeInFrame: false });
  // The interface has no frames: the frame's document is not even loaded.
  assert.match(app.output(), /frame load refused/);
});
