// The session's access token as the AI requests take it. The session module
// registers where the token comes from when it starts; until a source is
// registered there is no signed-in user.
import { logDebug } from "@/lib/log";

export class NoAccessTokenError extends Error {
  constructor(message = "No access token found") {
    super(message);
    this.name = "NoAccessTokenError";
  }
}

export type AccessTokenSource = () => Promise<string | null | undefined>;

let source: AccessTokenSource | null = null;

/** Sets (or, with null, removes) the source of the access token. */
export function registerAccessTokenSource(next: AccessTokenSource | null): void {
  source = next;
}

export async function getAccessToken(): Promise<string> {
  void logDebug("[getAccessToken] called");
  const token = source ? await source() : null;
  if (typeof token !== "string" || token === "") throw new NoAccessTokenError();
  return token;
}
