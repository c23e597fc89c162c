// The one client of the hosted authentication service. It keeps the session
// (and a pending PKCE verifier) in local storage, renews the access token by
// itself and reports every change of the session as an authentication event.
import { createClient } from "@supabase/supabase-js";
import { BACKEND_ANON_KEY, BACKEND_URL } from "./config";

/** A service that never answers must not hold the session check (and the loading screen) for ever. */
export const SERVICE_TIMEOUT_MS = 15000;

export function fetchWithTimeout(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new DOMException("The request timed out", "TimeoutError")),
    SERVICE_TIMEOUT_MS,
  );
  const outer = init.signal;
  if (outer) {
    if (outer.aborted) controller.abort(outer.reason);
    else outer.addEventListener("abort", () => controller.abort(outer.reason), { once: true });
  }
  return fetch(input, { ...init, signal: controller.signal }).finally(() => clearTimeout(timer));
}

export const backendClient = createClient(BACKEND_URL, BACKEND_ANON_KEY, {
  auth: { flowType: "pkce" },
  global: { fetch: fetchWithTimeout },
});
