// The frame in the real program against the auth stand-in: the first start
// shows the loading tips, signs up anonymously exactly once and lands on the
// home page; the home, workspace and no-file pages in both languages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, sleep } from "./harness.mjs";
import {
  startServices,
  assertLogHoldsNoSecrets,
  waitForElement,
  textOf,
  pathname,
  shot,
  navigateTo,
} from "./frame-helpers.mjs";

let services;
const apps = [];

before(async () => {
  services = await startServices();
});
after(async () => {
  for (const app of apps) await app.close();
  await services?.stop();
});

async function launch(options = {}) {
  const app = await startApp(options);
  apps.push(app);
  return app;
}

test("first start: loading tips, one anonymous sign-up, then the home page", async () => {
  await services.control("/__control/reset");
  // Slow enough that the loading screen is seen.
  await services.control("/__control/behaviour", { signup_anonymous: { delayMs: 6000 } });
  const app = await launch();
  // The first tip settles out of the scramble into its exact text (the copy
  // for screen readers is the heading's first inner element).
  const TIP = "Editor features are being updated and will be available soon.";
  await app.waitFor(
    `const sr = document.querySelector("main h2 > span > span:first-child");
     return sr && sr.textContent === arguments[0] && sr.nextElementSibling.textContent === arguments[0];`,
    5500,
    TIP,
  );
  assert.equal(await app.execute(`return !!document.querySelector("[data-slot=sidebar-trigger]");`), true);
  assert.equal(await app.execute(`return !!document.querySelector(".onboarding-container");`), false);
  await shot(app, "frame-loading-en");

  await waitForElement(app, ".onboarding-container");
  assert.equal(await textOf(app, "main h2"), null, "the loading tips are gone once the session check ended");
  assert.equal(await textOf(app, "main h1"), "Zorvi makes writing a breeze.");
  assert.equal(await pathname(app), "/");
  // The anonymous session lands in local storage; no second check, no validation.
  const counters = await services.counters();
  assert.equal(counters.signup_anonymous, 1);
  assert.equal(counters.validate ?? 0, 0);
  assert.equal(await app.execute(`return !!document.querySelector("[data-testid=sign-up-button]");`), true);
  await shot(app, "frame-home-en");
  // A path no route knows shows the home page.
  await navigateTo(app, "/no/such/page");
  await app.waitFor(`return location.pathname === "/" && !!document.querySelector(".onboarding-container");`);
  await assertLogHoldsNoSecrets(services, app);
  await app.close();

  // A restart finds the anonymous session: one validation, no new sign-up.
  await services.control("/__control/behaviour", {});
  const again = await launch({ home: { home: app.home, env: app.env } });
  await waitForElement(again, ".onboarding-container");
  for (let i = 0; i < 100; i++) {
    if (((await services.counters()).validate ?? 0) >= 1) break;
    await sleep(50);
  }
  const after = await services.counters();
  assert.equal(after.signup_anonymous, 1);
  assert.equal(after.validate, 1);
  await assertLogHoldsNoSecrets(services, again);
  await again.close();
});

test("the authentication service refusing or never answering: the loading tips end and the home page shows", async () => {
  for (const behaviour of [{ status: 500 }, { status: 429 }, { hang: true }]) {
    await services.control("/__control/reset");
    await services.control("/__control/behaviour", { signup_anonymous: behaviour });
    const app = await launch();
    // A service that never answers is given up after its time limit.
    await waitForElement(app, ".onboarding-container", 30000);
    assert.equal(await textOf(app, "main h2"), null);
    // A failed anonymous sign-in is not reported; the check went that way and ended.
    assert.ok(app.log().includes("[fetchUser] signInAnonymously"), JSON.stringify(behaviour));
    // The service was asked (the web view itself may send a refused 429 request once more).
    assert.ok((await services.counters()).signup_anonymous >= 1, JSON.stringify(behaviour));
    assert.equal(await app.execute(`return Object.keys(localStorage).some((k) => k.endsWith("-auth-token"));`), false);
    await assertLogHoldsNoSecrets(services, app);
    await app.close();
  }
});
