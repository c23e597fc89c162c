// The session bootstrap the frame runs: a session always exists (anonymous at
// first), the frame learns whether it belongs to an account, the token is
// validated, and after an account sign-in the remembered page opens.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import type { AuthChangeEvent, Session } from "@supabase/supabase-js";
import { namedErrorText } from "@/lib/errors";
import { logDebug } from "@/lib/log";
import { validateAccessToken } from "./api-client";
import { getSession, onAuthStateChange, signInAnonymously } from "./session";

/** Local-storage key of the app path to open after the next account check. */
export const NAVIGATE_AFTER_LOGIN_KEY = "navigate_after_login";

// A URL parser drops tabs and line breaks, so "/\t/evil.example" would be
// read as "//evil.example": no control character is part of an app path.
// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;

/** A path of the interface: starts with exactly one "/" and holds no control character. */
export function isAppPath(path: string): boolean {
  return path.startsWith("/") && !path.startsWith("//") && !path.startsWith("/\\") && !CONTROL_CHARACTER.test(path);
}

export interface FetchUserDeps {
  setIsLoading: (value: boolean) => void;
  setIsAuthenticated: (value: boolean) => void;
  navigate: (path: string) => void;
}

/** The session check. Never throws; always ends the loading state. */
export async function fetchUser({ setIsLoading, setIsAuthenticated, navigate }: FetchUserDeps): Promise<void> {
  void logDebug("[fetchUser] started");
  setIsLoading(true);
  try {
    const session = await getSession();
    const isAnonymous = session?.user?.is_anonymous;
    if (session && isAnonymous === false) {
      setIsAuthenticated(true);
      await validateAccessToken();
      const path = localStorage.getItem(NAVIGATE_AFTER_LOGIN_KEY);
      if (path) {
        void logDebug(`[fetchUser] navigate to ${path}`);
        localStorage.removeItem(NAVIGATE_AFTER_LOGIN_KEY);
        navigate(isAppPath(path) ? path : "/");
      } else {
        navigate("/");
      }
    } else if (session && isAnonymous === true) {
      void logDebug("[fetchUser] session is anonymous");
      setIsAuthenticated(false);
      await validateAccessToken();
    } else if (!session) {
      void logDebug("[fetchUser] signInAnonymously");
      await signInAnonymously();
    }
  } catch (error) {
    void logDebug(`[fetchUser] error ${namedErrorText(error)}`);
  } finally {
    setIsLoading(false);
  }
}

export interface AuthEventDeps {
  setRefetchUserFlag: (value: boolean) => void;
  setIsAuthenticated: (value: boolean) => void;
}

/** The frame's callback for authentication events. */
export function handleAuthStateChange(event: AuthChangeEvent, session: Session | null, deps: AuthEventDeps): void {
  switch (event) {
    case "INITIAL_SESSION":
      void logDebug("[onAuthStateChange] INITIAL_SESSION");
      return;
    case "SIGNED_IN":
      void logDebug("[onAuthStateChange] SIGNED_IN");
      if (session && session.user?.is_anonymous === false) {
        void logDebug("[onAuthStateChange] SIGNED_IN session is not anonymous");
        deps.setRefetchUserFlag(false);
      } else {
        void logDebug("[onAuthStateChange] SIGNED_IN session is null or anonymous");
        deps.setRefetchUserFlag(true);
      }
      return;
    case "SIGNED_OUT":
      void logDebug("[onAuthStateChange] SIGNED_OUT");
      deps.setRefetchUserFlag(true);
      deps.setIsAuthenticated(false);
      return;
    default:
      return;
  }
}

/**
 * The frame's session state: runs the check at mount and whenever the re-run
 * flag changes value, and follows the authentication events while mounted.
 * Under strict mode's second effect pass the check does not run twice for
 * the same flag value (one anonymous sign-in, not two).
 */
export function useSessionBootstrap(): { isLoading: boolean; isAuthenticated: boolean } {
  const navigate = useNavigate();
  const [isLoading, setIsLoading] = useState(true);
  const [isAuthenticated, setIsAuthenticated] = useState(false);
  const [refetchUserFlag, setRefetchUserFlag] = useState(true);
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const checkedFor = useRef<boolean | null>(null);

  useEffect(() => {
    if (checkedFor.current === refetchUserFlag) return;
    checkedFor.current = refetchUserFlag;
    void fetchUser({ setIsLoading, setIsAuthenticated, navigate: (path) => navigateRef.current(path) });
  }, [refetchUserFlag]);

  useEffect(() => {
    const subscription = onAuthStateChange((event, session) =>
      handleAuthStateChange(event, session, { setRefetchUserFlag, setIsAuthenticated }),
    );
    return () => subscription.unsubscribe();
  }, []);

  return { isLoading, isAuthenticated };
}
