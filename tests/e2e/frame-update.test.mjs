// The update status on the settings page in the real program, against the
// release host stand-in: checking (a host that never answers ends in the
// failed-check toast), no update, a tampered file refused with the
// failed-install toast, and a signed 0.8.0 installed with a restart into it.
//
// Needs the 0.8.0 build ($ZORVI_NEXT_BIN) and the test key ($ZORVI_UPDATE_TEST_KEY),
// which scripts/test.sh makes. The program runs from a copy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { BIN, startApp, processesRunning, restartedFrom } from "./harness.mjs";
import {
  startServices,
  MANIFEST_PATH,
  publishRelease,
  signRelease,
  waitForElement,
  waitForToast,
  navigateTo,
  shot,
  textOf,
  assertLogHoldsNoSecrets,
} from "./frame-helpers.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const NEXT_BIN = process.env.ZORVI_NEXT_BIN || join(ROOT, "build-test-next/zorvi");
const SECRET_KEY = process.env.ZORVI_UPDATE_TEST_KEY || join(ROOT, "build-test/update-test.key");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let services, work, installed, original, next, signature;
const apps = [];
const restarted = [];


async function publish(fileBytes) {
  writeFileSync(join(work, "served"), fileBytes);
  await publishRelease(services, join(work, "served"), signature);
}

async function openSettings() {
  const app = await startApp({ bin: installed });
  apps.push(app);
  await waitForElement(app, ".onboarding-container", 20000);
  await navigateTo(app, "/settings");
  await waitForElement(app, ".settings-container");
  return app;
}

before(async () => {
  assert.ok(existsSync(NEXT_BIN), `the 0.8.0 build is missing: ${NEXT_BIN} (scripts/test.sh builds it)`);
  assert.ok(existsSync(SECRET_KEY), `the update test key is missing: ${SECRET_KEY}`);
  work = mkdtempSync(join(tmpdir(), "zorvi-frame-update-"));
  installed = join(work, "zorvi");
  copyFileSync(BIN, installed);
  chmodSync(installed, 0o755);
  original = readFileSync(installed);
  copyFileSync(NEXT_BIN, join(work, "zorvi-0.8.0"));
  next = readFileSync(join(work, "zorvi-0.8.0"));
  signature = signRelease(join(work, "zorvi-0.8.0"), SECRET_KEY);
  services = await startServices();
});

after(async () => {
  for (const pid of restarted) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // already ended
    }
  }
  for (const app of apps) await app.close();
  await services?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("a release host that never answers: checking, then the failed-check toast", async () => {
  await services.routes({ [MANIFEST_PATH]: { hang: true } });
  const app = await openSettings();
  assert.equal(await textOf(app, "[data-testid=checking-message]"), "Checking for updates...");
  await shot(app, "update-checking-en");
  await waitForElement(app, "[data-testid=no-update-message]", 60000);
  await waitForToast(app, "Failed to check for updates.");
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
  await app.click("[data-testid=update-button]");
  await waitForToast(app, "Failed to install the update.", 30000);
  await waitForElement(app, "[data-testid=update-button]");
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
