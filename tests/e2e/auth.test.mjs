// Signing in in the real program against the auth stand-in: Google through
// the system browser (the test build's opener records the address) and the
// sign-in link of a second launch; e-mail sign-in, sign-up with its
// confirmation link, password reset, and sign-out. After every flow the log
// holds none of the tokens, codes or verifiers the stand-in issued or saw.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import {
  startServices,
  assertLogHoldsNoSecrets,
  waitForElement,
  waitForPath,
  waitForCounters,
  clickText,
  typeInto,
  storage,
  navigateTo,
  pathname,
  shot,
} from "./frame-helpers.mjs";
import { waitForOpened } from "./ui-helpers.mjs";

const PASSWORD = "first-password";
// Whether a PKCE verifier waits in local storage for its code.
const pendingVerifier = `return Object.keys(localStorage).some((k) => k.endsWith("-code-verifier") && !!localStorage.getItem(k));`;
// The sign-in link of the Google test, handed over once already.
let firstLink;
let firstVerifier;
let services;
let app;
let opened;

// Hands a link to the running program as a second launch does; that launch ends with 0.
function secondLaunch(link) {
  execFileSync(app.bin, [link], { env: { ...process.env, ...app.env }, timeout: 15000, stdio: "ignore" });
}

async function lastMail(kind) {
  const mails = await services.control("/__control/mails");
  const mail = mails.filter((m) => m.kind === kind).pop();
  assert.ok(mail, `no ${kind} mail`);
  return mail;
}

// The link the web site's callback page opens for a code.
const signInLink = (code, path) =>
  `zorvi://auth/callback?code=${encodeURIComponent(code)}${path === undefined ? "" : `&navigate_app_path=${encodeURIComponent(path)}`}`;

async function signOutFromSettings() {
  await navigateTo(app, "/settings");
  const signedOut = `return ![...document.querySelectorAll("button")].some((b) => b.textContent === "Sign Out");`;
  // The settings page may still be laying out (the update check answers late on a busy machine), so a click can
  // miss the button it found; a second click of a still-present button is harmless.
  for (let attempt = 1; ; attempt += 1) {
    await clickText(app, "button", "Sign Out");
    try {
      await app.waitFor(signedOut, 5000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

before(async () => {
  services = await startServices();
  opened = join(mkdtempSync(join(tmpdir(), "zorvi-opener-")), "opened.txt");
  app = await startApp({ env: { ZORVI_TEST_OPENER_FILE: opened } });
  await waitForElement(app, ".onboarding-container");
});
after(async () => {
  await app?.close();
  await services?.stop();
});

test("Google sign-in: the authorize address opens, the sign-in link lands on /settings signed in", async () => {
  await clickText(app, "[data-testid=sign-up-button]", "Join Zorvi");
  await waitForPath(app, "/auth");
  await waitForElement(app, ".google-button");
  await shot(app, "auth-en");
  await app.click(".google-button");
  // The pending verifier is kept for the exchange of the code the link brings.
  await app.waitFor(pendingVerifier);
  firstVerifier = await app.execute(
    `return Object.entries(localStorage).filter(([k]) => k.endsWith("-code-verifier"));`,
  );
  const lines = await waitForOpened(opened);
  assert.equal(lines.length, 1);
  const authorize = new URL(lines[0]);
  assert.equal(authorize.origin, services.auth.url);
  assert.equal(authorize.pathname, "/auth/v1/authorize");
  assert.equal(authorize.searchParams.get("provider"), "google");
  assert.equal(authorize.searchParams.get("prompt"), "consent");
  assert.equal(authorize.searchParams.get("redirect_to"), "http://127.0.0.1:8788/auth/callback");
  assert.ok(authorize.searchParams.get("code_challenge"));
  // The interface stays where it is.
  assert.equal(await pathname(app), "/auth");

  // The browser's part: the service hands the callback page a code.
  const res = await fetch(authorize, { redirect: "manual" });
  assert.equal(res.status, 302);
  const code = new URL(res.headers.get("location")).searchParams.get("code");
  assert.ok(code);

  const before = await services.counters();
  firstLink = signInLink(code, "/settings");
  secondLaunch(firstLink);
  await waitForPath(app, "/settings");
  assert.equal(await app.execute(pendingVerifier), false, "the verifier outlived its exchange");
  await waitForElement(app, "[data-testid=no-update-message]");
  // The account section: sign-out and the reset-password link.
  assert.equal(await app.execute(`return document.querySelectorAll(".settings-section").length;`), 4);
  assert.equal(
    await app.execute(`return document.querySelector(".settings-section:last-child a").getAttribute("href");`),
    "/auth/reset_password",
  );
  await app.execute(`document.querySelector(".settings-section:last-child").scrollIntoView();`);
  await shot(app, "page-settings-account-en");
  await clickText(app, "button", "Sign Out");
  await app.waitFor(
    `return ![...document.querySelectorAll("button")].some((b) => b.textContent === "Sign Out");`,
    15000,
  );
  const counters = await waitForCounters(services, (c) => c.signup_anonymous === (before.signup_anonymous ?? 0) + 1);
  assert.equal(counters.token_pkce - (before.token_pkce ?? 0), 1);
  assert.equal(counters.logout - (before.logout ?? 0), 1);
  assert.equal(await storage(app, "navigate_after_login"), null);
  await assertLogHoldsNoSecrets(services, app);
});

test("the same sign-in link a second time: the toast, no sign-in", async () => {
  assert.ok(firstLink, "the Google sign-in test hands over the link first");
  // The link comes again with its own verifier waiting, as if the first
  // exchange had never happened on this side: only the spent code refuses it.
  await navigateTo(app, "/");
  await waitForElement(app, "[data-testid=sign-up-button]");
  await app.execute(`for (const [k, v] of arguments[0]) localStorage.setItem(k, v);`, firstVerifier);
  assert.equal(await app.execute(pendingVerifier), true);
  const before = await services.counters();
  secondLaunch(firstLink);
  await app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("Error handling deep link"));`,
    15000,
  );
  // The code went to the service once more, and was refused there.
  const after = await waitForCounters(services, (c) => (c.token_pkce ?? 0) === (before.token_pkce ?? 0) + 1);
  assert.equal(after.token_pkce - (before.token_pkce ?? 0), 1);
  assert.equal(await pathname(app), "/");
  // Still not signed in: the home page offers the sign-up.
  await waitForElement(app, "[data-testid=sign-up-button]");
  // Written before the exchange, it stays for the next account check.
  assert.equal(await storage(app, "navigate_after_login"), "/settings");
  await app.execute(`localStorage.removeItem("navigate_after_login");`);
  await assertLogHoldsNoSecrets(services, app);
});

test("e-mail sign-in from the form, then sign-out makes a new anonymous session", async () => {
  const email = `writer-${Date.now()}@example.com`;
  await services.control("/__control/users", { email, password: PASSWORD });
  await navigateTo(app, "/auth");
  await typeInto(app, "input[name=email]", email);
  await typeInto(app, "input[name=password]", PASSWORD);
  const before = await services.counters();
  await clickText(app, "button[type=submit]", "Sign In");
  await waitForCounters(services, (c) => (c.validate ?? 0) > (before.validate ?? 0));
  await waitForPath(app, "/");
  await waitForElement(app, ".onboarding-container");
  assert.equal(await app.execute(`return !!document.querySelector("[data-testid=sign-up-button]");`), false);
  assert.equal((await services.counters()).token_password - (before.token_password ?? 0), 1);
  await signOutFromSettings();
  await waitForCounters(
    services,
    (c) => c.signup_anonymous === (before.signup_anonymous ?? 0) + 1 && c.logout === (before.logout ?? 0) + 1,
  );
  await navigateTo(app, "/");
  await waitForElement(app, "[data-testid=sign-up-button]");
  await assertLogHoldsNoSecrets(services, app);
});

test("a refused e-mail sign-in shows the service's message under the form", async () => {
  await navigateTo(app, "/auth");
  await typeInto(app, "input[name=email]", "nobody@example.com");
  await typeInto(app, "input[name=password]", "wrong-password");
  await clickText(app, "button[type=submit]", "Sign In");
  await app.waitFor(`return document.body.textContent.includes("Invalid login credentials");`, 15000);
  assert.equal(await pathname(app), "/auth");
});

test("sign-up: check your email; the confirmation link signs the writer in", async () => {
  const email = `new-${Date.now()}@example.com`;
  await navigateTo(app, "/auth");
  await clickText(app, "a", "Don't have an account? Sign Up");
  await typeInto(app, "input[name=email]", email);
  await typeInto(app, "input[name=password]", PASSWORD);
  await clickText(app, "button[type=submit]", "Sign Up");
  await app.waitFor(`return document.body.textContent.includes("Check your email for the confirmation link");`, 15000);
  await shot(app, "auth-sign-up-sent-en");
  const mail = await lastMail("signup");
  assert.equal(mail.to, email);
  assert.equal(new URL(mail.link).origin + new URL(mail.link).pathname, "http://127.0.0.1:8788/auth/callback");
  secondLaunch(signInLink(mail.code, "/settings"));
  await waitForPath(app, "/settings");
  await clickText(app, "button", "Sign Out");
  await app.waitFor(
    `return ![...document.querySelectorAll("button")].some((b) => b.textContent === "Sign Out");`,
    15000,
  );
  await assertLogHoldsNoSecrets(services, app);
});

test("password reset: the reset mail's link opens the reset page, and the new password works", async () => {
  const email = `reset-${Date.now()}@example.com`;
  await services.control("/__control/users", { email, password: PASSWORD });
  await navigateTo(app, "/auth");
  await clickText(app, "a", "Forgot your password?");
  await typeInto(app, "input[name=email]", email);
  await clickText(app, "button[type=submit]", "Send Password Reset Link");
  await app.waitFor(
    `return document.body.textContent.includes("Check your email for the password reset link");`,
    15000,
  );
  const mail = await lastMail("recovery");
  secondLaunch(signInLink(mail.code, "/auth/reset_password"));
  await waitForPath(app, "/auth/reset_password");
  await waitForElement(app, "input[type=password]");
  await shot(app, "reset-password-en");

  // Too short for the service: refused, nothing else shown.
  await typeInto(app, "input[type=password]", "abc");
  await clickText(app, "button[type=submit]", "Reset");
  await waitForElement(app, "p.auth-error");
  assert.equal(
    await app.execute(`return document.querySelector("p.auth-error").textContent;`),
    "Failed to reset password.",
  );
  assert.equal(await app.execute(`return document.querySelector("p.auth-success");`), null);

  await typeInto(app, "input[type=password]", "second-password");
  await clickText(app, "button[type=submit]", "Reset");
  await waitForElement(app, "p.auth-success");
  assert.equal(
    await app.execute(`return document.querySelector("p.auth-success").textContent;`),
    "Password reset successfully.",
  );
  assert.equal(await app.execute(`return document.querySelector("input[type=password]").value;`), "second-password");
  assert.equal(await pathname(app), "/auth/reset_password");

  const login = await fetch(`${services.auth.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: "local-anon-key", "content-type": "application/json" },
    body: JSON.stringify({ email, password: "second-password" }),
  });
  assert.equal(login.status, 200);
  await signOutFromSettings();
  await assertLogHoldsNoSecrets(services, app);
});

test("a sign-in link whose page path holds a tab signs the writer in on home", async () => {
  await navigateTo(app, "/auth");
  await waitForElement(app, ".google-button");
  const known = (await waitForOpened(opened)).length;
  await app.click(".google-button");
  await app.waitFor(pendingVerifier);
  const authorize = new URL((await waitForOpened(opened, known)).at(-1));
  const res = await fetch(authorize, { redirect: "manual" });
  const code = new URL(res.headers.get("location")).searchParams.get("code");
  assert.ok(code);

  // A URL parser drops the tab, so the path would read "//evil.example".
  secondLaunch(`zorvi://auth/callback?code=${encodeURIComponent(code)}&navigate_app_path=/%09/evil.example`);
  await waitForPath(app, "/");
  assert.equal(await storage(app, "navigate_after_login"), null, "the account check did not run");
  assert.equal(await app.execute("return location.origin;"), "zorvi-app://localhost");
  await signOutFromSettings();
  await assertLogHoldsNoSecrets(services, app);
});
