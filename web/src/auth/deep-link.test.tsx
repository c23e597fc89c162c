// Sign-in links with the real authentication client against the auth stand-in:
// what is stored, exchanged and shown for good and bad links.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { installFakeBridge, startAuthStandIn, type AuthStandIn } from "@/testing/auth-standin";

let standIn: AuthStandIn;
let bridge: ReturnType<typeof installFakeBridge>;
let deepLink: typeof import("./deep-link");
let client: (typeof import("@/session/backend-client"))["backendClient"];
let toastError: ReturnType<typeof vi.spyOn>;

beforeAll(async () => {
  standIn = await startAuthStandIn();
  vi.stubEnv("VITE_BACKEND_URL", standIn.url);
  vi.stubEnv("VITE_BACKEND_ANON_KEY", "local-anon-key");
  vi.stubEnv("VITE_PRODUCT_API_URL", standIn.url);
  vi.stubEnv("VITE_AUTH_CALLBACK_URL", "https://site.example/auth/callback");
  bridge = installFakeBridge();
  deepLink = await import("./deep-link");
  client = (await import("@/session/backend-client")).backendClient;
});

afterAll(async () => {
  const secrets = await standIn.secrets();
  const all = bridge.messages().join("\n");
  for (const { kind, value } of secrets) expect(all.includes(value), `a ${kind} reached the log`).toBe(false);
  await standIn.stop();
});

beforeEach(async () => {
  await client.auth.signOut({ scope: "local" });
  localStorage.clear();
  await client.auth.signInAnonymously();
  toastError = vi.spyOn(toast, "error");
  toastError.mockClear();
});

/** Starts a Google sign-in the way the page does and returns the code the service hands the callback page. */
async function googleCode(): Promise<string> {
  const { data, error } = await client.auth.signInWithOAuth({
    provider: "google",
    options: {
      redirectTo: "https://site.example/auth/callback",
      skipBrowserRedirect: true,
      queryParams: { prompt: "consent" },
    },
  });
  expect(error).toBeNull();
  const address = new URL(data.url!);
  expect(address.pathname).toBe("/auth/v1/authorize");
  expect(address.searchParams.get("prompt")).toBe("consent");
  expect(address.searchParams.get("code_challenge_method")).toBe("s256");
  const res = await fetch(address, { redirect: "manual" });
  expect(res.status).toBe(302);
  const back = new URL(res.headers.get("location")!);
  expect(back.origin + back.pathname).toBe("https://site.example/auth/callback");
  return back.searchParams.get("code")!;
}

const link = (query: string) => `zorvi://auth/callback?${query}`;
const isAccount = async () => (await client.auth.getSession()).data.session?.user.is_anonymous === false;

describe("a sign-in link", () => {
  type Row = {
    name: string;
    payload: (code: string) => unknown;
    stored: string | null;
    exchanges: number;
    account: boolean;
    toast: boolean;
  };
  const rows: Row[] = [
    {
      name: "code and /settings",
      payload: (c) => [link(`code=${c}&navigate_app_path=/settings`)],
      stored: "/settings",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "code without a path remembers /",
      payload: (c) => [link(`code=${c}`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "an empty path is stored as it is",
      payload: (c) => [link(`code=${c}&navigate_app_path=`)],
      stored: "",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a path with two slashes remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=//evil.example/x`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "an address remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=https://evil.example/`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a relative path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=settings`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a backslash path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=/%5Cevil.example`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a tab in the path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=/%09/evil.example`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a line break in the path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=/%0D%0A/evil.example`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "another control character in the path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=/settings%7F`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "a C1 control character in the path remembers /",
      payload: (c) => [link(`code=${c}&navigate_app_path=/settings%C2%85`)],
      stored: "/",
      exchanges: 1,
      account: true,
      toast: false,
    },
    {
      name: "no code: nothing stored, nothing exchanged, no toast",
      payload: () => [link("navigate_app_path=/settings")],
      stored: null,
      exchanges: 0,
      account: false,
      toast: false,
    },
    {
      name: "an empty code: the same",
      payload: () => [link("code=&navigate_app_path=/settings")],
      stored: null,
      exchanges: 0,
      account: false,
      toast: false,
    },
    {
      name: "only the first of two links is read",
      payload: (c) => [link("navigate_app_path=/x"), link(`code=${c}`)],
      stored: null,
      exchanges: 0,
      account: false,
      toast: false,
    },
    { name: "an empty list", payload: () => [], stored: null, exchanges: 0, account: false, toast: true },
    {
      name: "a first entry that is not a URL",
      payload: (c) => [`code=${c}`],
      stored: null,
      exchanges: 0,
      account: false,
      toast: true,
    },
    {
      name: "a payload that is not a list",
      payload: (c) => link(`code=${c}`),
      stored: null,
      exchanges: 0,
      account: false,
      toast: true,
    },
    { name: "a list of something else", payload: () => [42], stored: null, exchanges: 0, account: false, toast: true },
    {
      name: "a code the service does not know",
      payload: () => [link("code=not-a-code&navigate_app_path=/settings")],
      stored: "/settings",
      exchanges: 1,
      account: false,
      toast: true,
    },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      const code = await googleCode();
      const before = await standIn.counters();
      await deepLink.handleDeepLinkUrls(row.payload(code));
      const after = await standIn.counters();
      expect((after.token_pkce ?? 0) - (before.token_pkce ?? 0)).toBe(row.exchanges);
      expect(localStorage.getItem("navigate_after_login")).toBe(row.stored);
      expect(await isAccount()).toBe(row.account);
      if (row.toast) expect(toastError).toHaveBeenCalledWith("Error handling deep link");
      else expect(toastError).not.toHaveBeenCalled();
      const lines = bridge.messages();
      expect(lines).toContain("[useDeepLinkAuth] handleUrl");
      if (row.toast)
        expect(lines.some((l) => l.startsWith("[useDeepLinkAuth] Error handling deep link: {"))).toBe(true);
    });
  }

  it("a replayed code is refused with the toast and the session stays", async () => {
    const code = await googleCode();
    await deepLink.handleDeepLinkUrls([link(`code=${code}&navigate_app_path=/settings`)]);
    expect(await isAccount()).toBe(true);
    const session = (await client.auth.getSession()).data.session!;
    localStorage.removeItem("navigate_after_login");
    await deepLink.handleDeepLinkUrls([link(`code=${code}&navigate_app_path=/workspace`)]);
    expect(toastError).toHaveBeenCalledWith("Error handling deep link");
    // Written before the exchange, so it stays for the next account check.
    expect(localStorage.getItem("navigate_after_login")).toBe("/workspace");
    expect((await client.auth.getSession()).data.session?.access_token).toBe(session.access_token);
  });

  it("only the sign-in started last can be completed", async () => {
    const first = await googleCode();
    await googleCode(); // replaces the stored verifier
    await deepLink.handleDeepLinkUrls([link(`code=${first}`)]);
    expect(toastError).toHaveBeenCalledWith("Error handling deep link");
    expect(await isAccount()).toBe(false);
  });
});

describe("useDeepLinkAuth", () => {
  it("keeps one listener under strict mode and hands events to the handler", async () => {
    const { StrictMode } = await import("react");
    function Probe() {
      deepLink.useDeepLinkAuth();
      return null;
    }
    const { unmount } = render(
      <StrictMode>
        <Probe />
      </StrictMode>,
    );
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
    const code = await googleCode();
    bridge.emit("deep-link://new-url", [link(`code=${code}&navigate_app_path=/settings`)]);
    await waitFor(async () => expect(await isAccount()).toBe(true));
    expect(localStorage.getItem("navigate_after_login")).toBe("/settings");
    unmount();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(0));
  });
});
