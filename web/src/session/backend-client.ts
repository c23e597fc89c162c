// The one client of the hosted authentication service. It keeps the session
// (and a pending PKCE verifier) in local storage, renews the access token by
// itself and reports every change of the session as an authentication event.
import { createClient } from "@supabase/supabase-js";
import { i18n } from "@/i18n";
import { BACKEND_ANON_KEY, BACKEND_URL } from "./config";

/** No answer came from the service (out of reach, or too slow); its message is in the interface language. */
export class ServiceUnreachableError extends Error {
  constructor() {
    super(i18n.t("services.auth.unreachable"));
    this.name = "ServiceUnreachableError";
  }
}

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
  return fetch(input, { ...init, signal: controller.signal })
    .catch((failure: unknown) => {
      // The caller's own cancellation stays what it is; anything else means
      // no answer came, which the web view words in its own way ("Load failed").
      if (outer?.aborted) throw failure;
      throw new ServiceUnreachableError();
    })
    .finally(() => clearTimeout(timer));
}

export const backendClient = createClient(BACKEND_URL, BACKEND_ANON_KEY, {
  auth: { flowType: "pkce" },
  global: { fetch: fetchWithTimeout },
});
