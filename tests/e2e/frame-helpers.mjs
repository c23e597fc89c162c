// Shared pieces of the frame, sign-in and settings end-to-end tests: the auth
// stand-in on the origins the test build's interface is built for, the release
// host behind it, and page helpers.
import assert from "node:assert/strict";
import { startServer } from "./harness.mjs";

// The test build's interface talks to the hosted back end on 127.0.0.1:8788
// and to the product API on 127.0.0.1:8787 (cmake/settings.cmake); the auth
// stand-in answers on both, and passes the release host's paths on.
export const BACKEND_PORT = "8788";
export const PRODUCT_API_PORT = "8787";
export const MANIFEST_PATH = "/storage/v1/object/public/releases//latest.json";

export async function startServices({ manifest = { status: 204 } } = {}) {
  const releases = await startServer("manifest-server.mjs");
  const auth = await startServer("auth-server.mjs", {
    env: { PORT: BACKEND_PORT, API_PORT: PRODUCT_API_PORT, UPSTREAM: releases.url },
  });
  const services = {
    auth,
    releases,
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
    },
  };
  await services.routes({ [MANIFEST_PATH]: manifest });
  return services;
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
export function waitForElement(app, css, timeoutMs = 15000) {
  return app.waitFor(
    `const el = document.querySelector(arguments[0]); return el ? (el.textContent || " ") : null;`,
    timeoutMs,
    css,
  );
}

/** Texts of the toasts on screen. */
export function toasts(app) {
  return app.execute(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);`);
}

export function waitForToast(app, text, timeoutMs = 15000) {
  return app.waitFor(
    `return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]));`,
    timeoutMs,
    text,
  );
}

export const pathname = (app) => app.execute("return location.pathname;");
