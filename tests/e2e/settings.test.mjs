// The settings page in the real program: the anonymous page without the
// account section, the model and speed selections as stored, and the
// language switched to Korean surviving a restart with the same home page.
// Screenshots of every page in both languages go to test-artifacts/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, sleep } from "./harness.mjs";
import {
  startServices,
  assertLogHoldsNoSecrets,
  waitForElement,
  clickText,
  storage,
  navigateTo,
  shot,
  textOf,
} from "./frame-helpers.mjs";

let services;
const apps = [];
const HANGUL = /[\uac00-\ud7a3]/;

before(async () => {
  services = await startServices();
});
after(async () => {
  for (const app of apps) await app.close();
  await services?.stop();
});

async function launch(options) {
  const app = await startApp(options);
  apps.push(app);
  await waitForElement(app, ".onboarding-container");
  return app;
}

// Opens the select whose trigger matches css and picks the option with that text.
async function choose(app, triggerCss, optionText) {
  await app.click(triggerCss);
  await clickText(app, "[role=option]", optionText);
  await app.waitFor(`return !document.querySelector("[role=listbox]");`);
}

const triggers = (app) =>
  app.execute(
    `return [...document.querySelectorAll(".settings-container [data-slot=select-trigger]")].map((t) => t.textContent);`,
  );

// Each page in the current language, as a user reaches it.
async function pageShots(app, lang) {
  const pages = [
    ["home", "/", ".onboarding-container"],
    ["workspace", "/workspace", "[data-testid=pick-workspace-button]"],
    ["no-file", "/no_current_file", "main h1"],
    ["auth", "/auth", ".google-button"],
    ["reset-password", "/auth/reset_password", "input[type=password]"],
    ["settings", "/settings", "[data-testid=no-update-message]"],
  ];
  for (const [name, path, css] of pages) {
    await navigateTo(app, path);
    await waitForElement(app, css);
    await sleep(700);
    await shot(app, `page-${name}-${lang}`);
  }
}

test("settings: anonymous page, stored model and speed, Korean after a restart", async () => {
  const app = await launch();
  await navigateTo(app, "/settings");
  await waitForElement(app, "[data-testid=no-update-message]");
  assert.equal(await textOf(app, "[data-testid=no-update-message]"), "No update available");
  assert.ok(
    (await app.execute(`return document.querySelector(".settings-container").textContent;`)).includes(
      "Current version: 0.7.1",
    ),
  );
  // An anonymous session: the page ends after the bombs section.
  assert.equal(await app.execute(`return document.querySelectorAll(".settings-section").length;`), 3);
  assert.deepEqual(await triggers(app), ["EN", "gpt-4.1-mini", "Normal"]);

  await choose(app, "[data-testid=select-ai-model]", "o4-mini");
  assert.equal(
    await storage(app, "ai-settings-storage"),
    JSON.stringify({ state: { selected_model: "o4-mini" }, version: 0 }),
  );
  await choose(app, ".settings-section:nth-of-type(4) [data-slot=select-trigger]", "Slow");
  assert.equal(
    await storage(app, "inline-bombs-speed"),
    JSON.stringify({ state: { speed: "SLOW", expiration_time_ms: 60000 }, version: 0 }),
  );
  assert.deepEqual(await triggers(app), ["EN", "o4-mini", "Slow"]);

  await pageShots(app, "en");

  await navigateTo(app, "/settings");
  await waitForElement(app, "[data-testid=no-update-message]");
  await app.click(".settings-section:nth-of-type(2) [data-slot=select-trigger]");
  await waitForElement(app, "[data-testid=language-switcher-item-ko]");
  assert.equal(await textOf(app, "[data-testid=language-switcher-item-en]"), "EN");
  await app.click("[data-testid=language-switcher-item-ko]");
  await app.waitFor(`return document.querySelector(".settings-container h4").textContent !== "Language Settings";`);
  assert.equal(await storage(app, "i18nextLng"), "ko");
  const [language, model, speed] = await triggers(app);
  assert.equal(language, "한국어");
  assert.equal(model, "o4-mini");
  assert.match(speed, HANGUL);
  for (const h of await app.execute(
    `return [...document.querySelectorAll(".settings-container h4")].map((h) => h.textContent);`,
  ))
    assert.match(h, HANGUL);

  await pageShots(app, "ko");
  await navigateTo(app, "/");
  await waitForElement(app, ".onboarding-container");
  const title = await textOf(app, "main h1");
  assert.match(title, HANGUL);
  // The anonymous user of the stored session (not its tokens).
  const userOf = (a) =>
    a.execute(`const k = Object.keys(localStorage).find((k) => k.endsWith("-auth-token"));
               return k ? JSON.parse(localStorage.getItem(k)).user.id : null;`);
  const user = await userOf(app);
  assert.ok(user);
  await assertLogHoldsNoSecrets(services, app);
  await app.close();

  // The same home after a restart: Korean, the same anonymous session, the stored choices.
  const again = await launch({ home: { home: app.home, env: app.env } });
  assert.equal(await textOf(again, "main h1"), title);
  assert.equal(await userOf(again), user);
  await navigateTo(again, "/settings");
  await waitForElement(again, "[data-testid=no-update-message]");
  const after = await triggers(again);
  assert.deepEqual(after.slice(0, 2), ["한국어", "o4-mini"]);
  assert.equal(after[2], speed);
  await assertLogHoldsNoSecrets(services, again);
});

test("the loading screen in Korean", async () => {
  const first = await launch();
  await first.execute(`localStorage.setItem("i18nextLng", "ko");`);
  // The web view writes local storage to disk a moment later.
  await sleep(1500);
  await first.close();
  await services.control("/__control/behaviour", { validate: { delayMs: 6000 } });
  const app = await startApp({ home: { home: first.home, env: first.env } });
  apps.push(app);
  await app.waitFor(
    `const sr = document.querySelector("main h2 > span > span:first-child"); return sr && /[\\uac00-\\ud7a3]/.test(sr.textContent);`,
    10000,
  );
  await sleep(3000);
  await shot(app, "frame-loading-ko");
  await services.control("/__control/behaviour", {});
  await waitForElement(app, ".onboarding-container", 20000);
});
