// The access token as the AI requests take it: the session's, unless a
// source of its own has been registered (the test build does, to run against
// the local suggestion stand-in without a sign-in service).
import { logDebug } from "@/lib/log";

/** Same name and message as the session's error of this kind. */
export class NoAccessTokenError extends Error {
  constructor(message = "No access token found") {
    super(message);
    this.name = "NoAccessTokenError";
  }
}

export type AccessTokenSource = () => Promise<string | null | undefined>;

let source: AccessTokenSource | null = null;

/** Sets (or, with null, removes) a source that takes the place of the session. */
export function registerAccessTokenSource(next: AccessTokenSource | null): void {
  source = next;
}

export async function getAccessToken(): Promise<string> {
  if (!source) {
    // Loaded on first use: the session's client is made when its module loads.
    const session = await import("@/session/session");
    return session.getAccessToken();
  }
  void logDebug("[getAccessToken] called");
  const token = await source();
  if (typeof token !== "string" || token === "") throw new NoAccessTokenError();
  return token;
}
