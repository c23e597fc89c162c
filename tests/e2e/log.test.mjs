// The log in the running program: records of the page reach standard output
// and the log file, with the calling function's location in their target.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { freePort, startApp, sleep } from "./harness.mjs";
import { MANIFEST_PATH, navigateTo, startServices, toastShown, waitForElement } from "./frame-helpers.mjs";

let app;
before(async () => {
  app = await startApp();
  await app.hook("log");
});
after(async () => {
  await app?.close();
});

const STAMP = String.raw`\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]`;

// The lines of `text` that carry `message`.
function linesWith(text, message) {
  return text.split("\n").filter((line) => line.endsWith(`] ${message}`));
}

async function waitForLine(read, message) {
  for (let i = 0; i < 100; i++) {
    const lines = linesWith(read(), message);
    if (lines.length) return lines;
    await sleep(50);
  }
  return [];
}

test("logInfo from the page writes one line, targeted at its caller, to standard output and the file", async () => {
  const message = `x ${Date.now()}`;
  // The caller is a function in one of the page's own script files, as the
  // interface's modules are; it notes its own frame on the line where it logs.
  // (The page's content policy runs no script the page did not ship, so the
  // caller comes with the test build's hooks.)
  const answer = await app.executeAsync(
    `const [message, done] = arguments;
     window.__ZORVI_TEST__.log.pageCallerOfTheLog(message).then(
       (here) => done({ ok: true, here }),
       (e) => done({ ok: false, e: String(e) }));`,
    message,
  );
  assert.equal(answer.ok, true, JSON.stringify(answer));
  // "pageCallerOfTheLog@zorvi-app://localhost/assets/<file>.js:<line>:<column>"
  const frame = /^pageCallerOfTheLog@(zorvi-app:\/\/localhost\/.+\.js):(\d+):\d+$/.exec(answer.here);
  assert.ok(frame, `unexpected frame ${answer.here}`);
  const file = frame[1].replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  // (The bundle is minified: the line of the log call may differ from the line noted.)
  const expected = new RegExp(`^${STAMP}\\[webview:pageCallerOfTheLog@${file}:\\d+:\\d+\\]\\[INFO\\] ${message}$`);
  const inFile = await waitForLine(app.log, message);
  assert.equal(inFile.length, 1, app.log());
  assert.match(inFile[0], expected);
  const onStdout = await waitForLine(app.output, message);
  assert.equal(onStdout.length, 1, app.output());
  assert.equal(onStdout[0], inFile[0]);
});

test("the log command through the bridge: target without location, Trace dropped, bad levels refused", async () => {
  const tag = Date.now();
  const cases = [
    { args: { level: 3, message: `plain ${tag}` }, ok: true, line: `[webview][INFO] plain ${tag}` },
    { args: { level: 1, message: `trace ${tag}` }, ok: true, line: null },
    {
      args: { level: 6, message: `six ${tag}` },
      ok: false,
      error: "invalid args `level` for command `log`: invalid value: integer `6`, expected a log level from 1 to 5",
    },
    {
      args: { message: `none ${tag}` },
      ok: false,
      error: "invalid args `level` for command `log`: command log missing required key level",
    },
  ];
  for (const c of cases) {
    const answer = await app.invoke("plugin:log|log", c.args);
    assert.equal(answer.ok, c.ok, JSON.stringify(answer));
    assert.equal(answer.value, c.ok ? null : c.error);
  }
  const plain = await waitForLine(app.log, `plain ${tag}`);
  assert.equal(plain.length, 1);
  assert.match(plain[0], new RegExp(`^${STAMP}\\[webview\\]\\[INFO\\] plain ${tag}$`));
  // The records above were written in order; the dropped and refused ones left nothing.
  for (const dropped of [`trace ${tag}`, `six ${tag}`, `none ${tag}`])
    assert.deepEqual(linesWith(app.log(), dropped), []);
});

// Records that name an address carry it without query and fragment: a signed
// download address holds its token there.
test("a failed update download is logged with the address cut before its query and fragment", async () => {
  const PLATFORM = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;
  const base = `http://127.0.0.1:${await freePort()}/files/zorvi-0.8.0`;
  const cases = [
    { name: "query and fragment", url: `${base}?token=secret-download-token#secret-fragment` },
    { name: "fragment alone", url: `${base}#secret-fragment` },
    { name: "query alone", url: `${base}?secret-download-token` },
  ];
  const services = await startServices();
  try {
    for (const c of cases) {
      const manifest = {
        version: "0.8.0",
        notes: "The next release",
        platforms: { [PLATFORM]: { url: c.url, signature: Buffer.from("not checked").toString("base64") } },
      };
      await services.routes({
        [MANIFEST_PATH]: { body: JSON.stringify(manifest), headers: { "content-type": "application/json" } },
      });
      const page = await startApp();
      try {
        await waitForElement(page, ".onboarding-container", 20000);
        await navigateTo(page, "/settings");
        await waitForElement(page, "[data-testid=update-button]", 20000);
        await page.click("[data-testid=update-button]");
        await toastShown(page, "Failed to install the update.", 30000);
        // The page's record of the rejection, and the updater's own.
        let failed = [];
        for (let i = 0; i < 100 && failed.length === 0; i++) {
          failed = page
            .log()
            .split("\n")
            .filter((line) => line.includes("Update installation failed: "));
          if (failed.length === 0) await sleep(50);
        }
        assert.equal(failed.length, 1, `${c.name}: ${page.log()}`);
        assert.ok(
          failed[0].includes(`][ERROR] Update installation failed: error sending request for url (${base}): `),
          `${c.name}: ${failed[0]}`,
        );
        assert.ok(page.log().includes(`] downloading update 0.8.0 from ${base}\n`), `${c.name}: ${page.log()}`);
        for (const text of [page.log(), page.output()]) assert.ok(!text.includes("secret-"), `${c.name}: ${text}`);
      } finally {
        await page.close();
      }
    }
  } finally {
    await services.stop();
  }
});
