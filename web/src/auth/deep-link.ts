// Sign-in by deep link: the web site's callback page opens a link of our
// scheme whose query carries the sign-in code (and the page to open after).
import { useEffect } from "react";
import { toast } from "sonner";
import { listen } from "@/lib/bridge";
import { logDebug, logError } from "@/lib/log";
import { backendClient } from "@/session/backend-client";
import { isAppPath, NAVIGATE_AFTER_LOGIN_KEY } from "@/session/session-check";

export const DEEP_LINK_EVENT = "deep-link://new-url";

/** Subscribes to handed-over links; resolves with the function that stops listening. */
export async function onDeepLink(callback: (urls: string[]) => void): Promise<() => void> {
  return listen<string[]>(DEEP_LINK_EVENT, (event) => callback(event.payload));
}

class DeepLinkError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DeepLinkError";
  }
}

// The JSON form of an error for the log: its name, message and the service's
// status and code; never the request or anything else it may carry.
function errorJson(error: unknown): string {
  if (error && typeof error === "object") {
    const e = error as { name?: unknown; message?: unknown; status?: unknown; code?: unknown };
    return JSON.stringify({ name: e.name, message: e.message, status: e.status, code: e.code });
  }
  return JSON.stringify(String(error));
}

/** Handles one "deep-link://new-url" event. Never throws. */
export async function handleDeepLinkUrls(urls: unknown): Promise<void> {
  void logDebug("[useDeepLinkAuth] handleUrl");
  try {
    const first = Array.isArray(urls) ? urls[0] : undefined;
    if (typeof first !== "string") throw new DeepLinkError("No URL in the deep link");
    let url: URL;
    try {
      url = new URL(first);
    } catch {
      throw new DeepLinkError("The deep link is not a valid URL");
    }
    const code = url.searchParams.get("code");
    const requested = url.searchParams.get("navigate_app_path");
    void logDebug(`[useDeepLinkAuth] navigate_app_path: ${requested}`);
    void logDebug(`[useDeepLinkAuth] code ${code ? "present" : "absent"}`);
    if (!code) return;

    // Only a path of the interface is remembered; anything else opens home.
    let path = requested ?? "/";
    if (path !== "" && !isAppPath(path)) path = "/";
    localStorage.setItem(NAVIGATE_AFTER_LOGIN_KEY, path);

    const { data, error } = await backendClient.auth.exchangeCodeForSession(code);
    void logDebug(`[useDeepLinkAuth] exchange ${data?.session ? "produced a session" : "produced no session"}`);
    if (error) throw error;
  } catch (error) {
    void logError(`[useDeepLinkAuth] Error handling deep link: ${errorJson(error)}`);
    toast.error("Error handling deep link");
  }
}

/** Listens for sign-in links while the frame is mounted (one listener at a time). */
export function useDeepLinkAuth(): void {
  useEffect(() => {
    let stopped = false;
    let stop: (() => void) | null = null;
    onDeepLink((urls) => void handleDeepLinkUrls(urls)).then(
      (unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      },
      (error) => void logError(`[useDeepLinkAuth] listen failed: ${String(error)}`),
    );
    return () => {
      stopped = true;
      stop?.();
    };
  }, []);
}
