// Shared pieces of the frame, sign-in and settings end-to-end tests: the auth
// stand-in on the origins the test build's interface is built for, the release
// host behind it, and page helpers.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { ARTIFACTS, startServer, sleep, WAIT_MS } from "./harness.mjs";

// The test build's interface talks to the hosted back end on 127.0.0.1:8788
// and to the product API on 127.0.0.1:8787 (cmake/settings.cmake); the auth
// stand-in answers on both, and passes the release host's paths on.
export const BACKEND_PORT = "8788";
export const PRODUCT_API_PORT = "8787";
export const MANIFEST_PATH = "/storage/v1/object/public/releases//latest.json";

/**
 * The stand-ins of the hosted services. With `suggestions`, the suggestion
 * stand-in answers behind the product API's port too (as in a local run).
 */
export async function startServices({ manifest = { status: 204 }, suggestions: withSuggestions = false } = {}) {
  const releases = await startServer("manifest-server.mjs");
  const suggestions = withSuggestions ? await startServer("suggestion-server.mjs") : null;
  // The ports are fixed by the build; another test run on this machine may
  // hold them for a while.
  let auth;
  for (let attempt = 0; ; attempt++) {
    try {
      auth = await startServer("auth-server.mjs", {
        env: {
          PORT: BACKEND_PORT,
          API_PORT: PRODUCT_API_PORT,
          UPSTREAM: releases.url,
          ...(suggestions ? { API_UPSTREAM: suggestions.url } : {}),
        },
      });
      break;
    } catch (e) {
      if (!/EADDRINUSE/.test(String(e.message)) || attempt >= 120) throw e;
      await sleep(1000);
    }
  }
  const services = {
    auth,
    releases,
    suggestions,
    async control(path, body) {
      const res = await fetch(auth.url + path, {
        method: body === undefined ? "GET" : "POST",
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return res.status === 204 ? null : res.json();
    },
    counters: () => services.control("/__control/counters"),
    async routes(table) {
      const res = await fetch(`${releases.url}/__stand-in/routes`, { method: "PUT", body: JSON.stringify(table) });
      assert.equal(res.status, 204);
    },
    async stop() {
      await auth.stop();
      await releases.stop();
      await suggestions?.stop();
    },
  };
  await services.routes({ [MANIFEST_PATH]: manifest });
  return services;
}

const PLATFORM = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;

/** The minisign signature (base64 of the signature file `sig`) of `file` made with the update test key. */
export function signRelease(file, secretKey, sig = `${file}.e2e-sig`) {
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", sig, "-t", "zorvi 0.8.0"], { stdio: "ignore" });
  return readFileSync(sig).toString("base64");
}

/** Publishes release 0.8.0 on the release host: the manifest for this platform, and `file` as its download. */
export async function publishRelease(services, file, signature) {
  const manifest = {
    version: "0.8.0",
    notes: "The next release",
    pub_date: "2026-12-16T09:00:00Z",
    platforms: { [PLATFORM]: { url: `${services.releases.url}/files/zorvi-0.8.0`, signature } },
  };
  await services.routes({
    [MANIFEST_PATH]: { body: JSON.stringify(manifest), headers: { "content-type": "application/json" } },
    "/files/zorvi-0.8.0": { file },
  });
}

/** Every token, refresh token, code and verifier the stand-in issued or saw must be absent from the log. */
export async function assertLogHoldsNoSecrets(services, app) {
  const secrets = await services.control("/__control/secrets");
  const log = app.log();
  assert.ok(log.length > 0, "the log file is empty");
  for (const { kind, value } of secrets) {
    assert.ok(!log.includes(value), `the log holds a ${kind}`);
  }
  return secrets.length;
}

/** Text of the element matching css, or null. */
export function textOf(app, css) {
  return app.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, css);
}

/** Waits until an element matching css is present; returns its text. */
export function waitForElement(app, css, timeoutMs = WAIT_MS) {
  return app.waitFor(
    `const el = document.querySelector(arguments[0]); return el ? (el.textContent || " ") : null;`,
    timeoutMs,
    css,
  );
}

/** Texts of the toasts on screen. */
export const toastTexts = (app) =>
  app.execute(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);`);

/** Waits until a toast on screen holds `text`. */
export const toastShown = (app, text, timeoutMs = WAIT_MS) =>
  app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]));`,
    timeoutMs,
    text,
  );

export const pathname = (app) => app.execute("return location.pathname;");

/** Moves the interface to an app path the way a link does (history entry and popstate). */
export function navigateTo(app, path) {
  return app.execute(
    `history.pushState({}, "", arguments[0]); window.dispatchEvent(new PopStateEvent("popstate", { state: {} }));`,
    path,
  );
}

/** Clicks the first element matching css whose text is `text` (exactly, trimmed). */
export async function clickText(app, css, text, timeoutMs = WAIT_MS) {
  await app.waitFor(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     if (!el) return false;
     document.querySelectorAll("[data-e2e-target]").forEach((e) => e.removeAttribute("data-e2e-target"));
     el.setAttribute("data-e2e-target", "1");
     return true;`,
    timeoutMs,
    css,
    text,
  );
  await app.click("[data-e2e-target]");
}

/** Focuses the field matching css (clears it) and types text into it. */
export async function typeInto(app, css, text) {
  await waitForElement(app, css);
  await app.click(css);
  await app.execute(`const el = document.querySelector(arguments[0]); el.focus(); el.select?.();`, css);
  await app.keys(["\uE009", "a"]);
  await app.keys(["\uE003"]);
  await app.keys([text]);
}

/** Reads local storage of the page. */
export const storage = (app, key) => app.execute(`return localStorage.getItem(arguments[0]);`, key);

/** Waits for the location's path. */
export const waitForPath = (app, path, timeoutMs = WAIT_MS) =>
  app.waitFor(`return location.pathname === arguments[0];`, timeoutMs, path);

/** Polls the stand-in's counters until check(counters) holds. */
export async function waitForCounters(services, check, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await services.counters();
    if (check(last)) return last;
    if (Date.now() > until) throw new Error(`counters never matched: ${JSON.stringify(last)}`);
    await sleep(100);
  }
}

/**
 * A screenshot of the main window under test-artifacts/. Only mapped windows
 * count: a focused password field can leave an unmapped pop-up window of the
 * same name, which cannot be captured.
 */
export async function shot(app, name) {
  await sleep(300);
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, `${name}.png`);
  const ids = execFileSync(
    "xdotool",
    ["search", "--all", "--onlyvisible", "--pid", String(app.pid()), "--name", "^zorvi$"],
    {
      encoding: "utf8",
    },
  )
    .trim()
    .split("\n");
  execFileSync("import", ["-window", ids[0], file]);
  return file;
}
