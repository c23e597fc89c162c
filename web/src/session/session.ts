// Small operations over the authentication client. Nothing here writes a
// token or a session record to the log.
import type { AuthChangeEvent, Session, Subscription } from "@supabase/supabase-js";
import { logDebug } from "@/lib/log";
import { backendClient } from "./backend-client";

export class NoAccessTokenError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NoAccessTokenError";
  }
}

/** The current session (renewed first when it is about to expire), or null. */
export async function getSession(): Promise<Session | null> {
  void logDebug("[getSession] called");
  const { data, error } = await backendClient.auth.getSession();
  if (error) return null;
  return data.session ?? null;
}

/** The current access token; throws NoAccessTokenError without a session. */
export async function getAccessToken(): Promise<string> {
  void logDebug("[getAccessToken] called");
  const session = await getSession();
  void logDebug(`[getAccessToken] session ${session ? "found" : "not found"}`);
  if (!session || !session.access_token) throw new NoAccessTokenError("No access token found");
  return session.access_token;
}

/** Ends every session of the user at the service, then the local one. */
export async function signOut(): Promise<void> {
  void logDebug("[signOut] called");
  await backendClient.auth.signOut();
}

export function onAuthStateChange(callback: (event: AuthChangeEvent, session: Session | null) => void): Subscription {
  void logDebug("[onAuthStateChange] called");
  const { data } = backendClient.auth.onAuthStateChange(callback);
  return data.subscription;
}

export async function signInAnonymously(): Promise<void> {
  void logDebug("[signInAnonymously] called");
  await backendClient.auth.signInAnonymously();
}
