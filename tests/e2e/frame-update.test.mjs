// The update status on the settings page in the real program, against the
// release host stand-in: checking (a host that never answers ends in the
// failed-check toast), no update, a tampered file refused with the
// failed-install toast, and a signed 0.8.0 installed with a restart into it.
//
// Needs the 0.8.0 build ($ZORVI_NEXT_BIN) and the test key ($ZORVI_UPDATE_TEST_KEY),
// which scripts/test.sh makes. The program runs from a copy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { UPDATE_TEST_KEY, endProcesses, installCopy, startApp, restartedFrom, sleep } from "./harness.mjs";
import {
  startServices,
  MANIFEST_PATH,
  publishRelease,
  signRelease,
  waitForElement,
  toastShown,
  navigateTo,
  shot,
  textOf,
  assertLogHoldsNoSecrets,
} from "./frame-helpers.mjs";

let services, copy, work, installed, original, next, signature;
const apps = [];
const restarted = [];

async function publish(fileBytes) {
  writeFileSync(join(work, "served"), fileBytes);
  await publishRelease(services, join(work, "served"), signature);
}

async function openSettings(env = {}) {
  const app = await startApp({ bin: installed, env });
  apps.push(app);
  await waitForElement(app, ".onboarding-container", 20000);
  await navigateTo(app, "/settings");
  await waitForElement(app, ".settings-container");
  return app;
}

before(async () => {
  copy = installCopy("zorvi-frame-update-", { withNext: true });
  ({ work, installed, original, next } = copy);
  signature = signRelease(copy.nextPath, UPDATE_TEST_KEY);
  services = await startServices();
});

after(async () => {
  endProcesses(restarted);
  for (const app of apps) await app.close();
  await services?.stop();
  copy?.remove();
});

test("a release host that never answers: checking, then the failed-check toast", async () => {
  await services.routes({ [MANIFEST_PATH]: { hang: true } });
  const app = await openSettings();
  assert.equal(await textOf(app, "[data-testid=checking-message]"), "Checking for updates...");
  await shot(app, "update-checking-en");
  await waitForElement(app, "[data-testid=no-update-message]", 60000);
  await toastShown(app, "Failed to check for updates.");
  await app.close();
});

test("no update: the current version", async () => {
  await services.routes({ [MANIFEST_PATH]: { status: 204 } });
  const app = await openSettings();
  await waitForElement(app, "[data-testid=no-update-message]");
  assert.ok((await textOf(app, ".settings-container")).includes("Current version: 0.7.1"));
  assert.deepEqual(
    await app.execute(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);`),
    [],
  );
  await app.close();
});

test("a tampered update: installing, the failed-install toast, the button again, nothing replaced", async () => {
  const tampered = Buffer.from(next);
  tampered[Math.floor(tampered.length / 2)] ^= 0x01;
  await publish(tampered);
  const app = await openSettings();
  await waitForElement(app, "[data-testid=update-button]");
  assert.equal(await textOf(app, "[data-testid=update-button]"), "Update available");
  await shot(app, "update-available-en");
  // The installing state may last a moment only: every state shown is noted.
  await app.execute(`
    window.__updateStates = [];
    const note = () => {
      const installing = document.querySelector("[data-testid=installing-message]");
      const button = document.querySelector("[data-testid=update-button]");
      const state = installing ? "installing:" + installing.textContent : button ? "button" : "none";
      if (window.__updateStates[window.__updateStates.length - 1] !== state) window.__updateStates.push(state);
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
    note();`);
  await app.click("[data-testid=update-button]");
  await toastShown(app, "Failed to install the update.", 30000);
  await waitForElement(app, "[data-testid=update-button]");
  // The button, then "Installing..." in its place, then the button again.
  assert.deepEqual(await app.execute("return window.__updateStates;"), [
    "button",
    "installing:Installing...",
    "button",
  ]);
  assert.ok(readFileSync(installed).equals(original), "the executable changed");
  assert.ok(app.log().includes("Update installation failed: signature verification failed"));
  await assertLogHoldsNoSecrets(services, app);
  await app.close();
});

test("a signed update: installing, then the program restarts into 0.8.0", async () => {
  await publish(next);
  const app = await openSettings();
  await waitForElement(app, "[data-testid=update-button]");
  const before = app.pid();
  await app.click("[data-testid=update-button]");
  const pids = await restartedFrom(installed, before);
  restarted.push(...pids);
  assert.equal(pids.length, 1, "no process runs the installed executable after the restart");
  assert.ok(readFileSync(installed).equals(next), "the executable is not the 0.8.0 build");
  assert.ok(readFileSync(`/proc/${pids[0]}/exe`).equals(next), "the restarted process is not the 0.8.0 build");
  assert.ok(app.log().includes("Update available! 0.8.0 The next release"));
});

test("a trickling download: the failed-install toast, nothing left beside the program, then a good retry installs", async () => {
  // The 0.7.1 build once more, in place of what the test before installed.
  const ended = restarted.splice(0);
  endProcesses(ended);
  for (let i = 0; i < 200 && ended.some((pid) => existsSync(`/proc/${pid}`)); i++) await sleep(50);
  writeFileSync(join(work, "zorvi.again"), original, { mode: 0o755 });
  renameSync(join(work, "zorvi.again"), installed);
  writeFileSync(join(work, "served"), next);
  await publishRelease(services, join(work, "served"), signature);
  // The same file at a byte a second; the test build's download limits are
  // shortened to seconds: 4 s in all, 1 KiB a second over 1 s.
  await services.routes({
    [MANIFEST_PATH]: {
      body: JSON.stringify({
        version: "0.8.0",
        notes: "The next release",
        platforms: {
          [`linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`]: {
            url: `${services.releases.url}/files/zorvi-0.8.0`,
            signature,
          },
        },
      }),
      headers: { "content-type": "application/json" },
    },
    "/files/zorvi-0.8.0": { file: join(work, "served"), trickle: 1 },
  });
  const app = await openSettings({ ZORVI_TEST_DOWNLOAD_LIMITS: "4000,1024,1" });
  await waitForElement(app, "[data-testid=update-button]");
  await app.click("[data-testid=update-button]");
  await toastShown(app, "Failed to install the update.", 30000);
  await waitForElement(app, "[data-testid=update-button]");
  await shot(app, "update-trickle-failed-en");
  assert.ok(readFileSync(installed).equals(original), "the executable changed");
  assert.ok(app.log().includes("Update installation failed: error sending request for url"));
  assert.deepEqual(
    readdirSync(work).filter((name) => name.startsWith(".zorvi.")),
    [],
    "the download left a file beside the program",
  );

  // The host answers well now: the same button installs and restarts.
  await publish(next);
  const before = app.pid();
  await app.click("[data-testid=update-button]");
  const pids = await restartedFrom(installed, before);
  restarted.push(...pids);
  assert.equal(pids.length, 1, "no process runs the installed executable after the retry");
  assert.ok(readFileSync(installed).equals(next), "the executable is not the 0.8.0 build");
});
