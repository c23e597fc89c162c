// The session layer with the real authentication client against the local
// auth stand-in (a real HTTP server on a free port): start states, the
// re-run rule of auth events, the validation request, token renewal.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import type { ReactNode } from "react";
import { installFakeBridge, startAuthStandIn, type AuthStandIn } from "@/testing/auth-standin";

let standIn: AuthStandIn;
let bridge: ReturnType<typeof installFakeBridge>;
let session: typeof import("./session");
let api: typeof import("./api-client");
let check: typeof import("./session-check");
let client: (typeof import("./backend-client"))["backendClient"];

const PASSWORD = "correct horse";

beforeAll(async () => {
  standIn = await startAuthStandIn();
  vi.stubEnv("VITE_BACKEND_URL", standIn.url);
  vi.stubEnv("VITE_BACKEND_ANON_KEY", "local-anon-key");
  vi.stubEnv("VITE_PRODUCT_API_URL", standIn.url);
  bridge = installFakeBridge();
  session = await import("./session");
  api = await import("./api-client");
  check = await import("./session-check");
  client = (await import("./backend-client")).backendClient;
});

afterAll(async () => {
  // No record of any run may hold a token, refresh token, code or verifier.
  const secrets = await standIn.secrets();
  expect(secrets.length).toBeGreaterThan(0);
  const all = bridge.messages().join("\n");
  for (const { kind, value } of secrets) expect(all.includes(value), `a ${kind} reached the log`).toBe(false);
  await client.auth.signOut({ scope: "local" });
  await standIn.stop();
});

beforeEach(async () => {
  await client.auth.signOut({ scope: "local" });
  localStorage.clear();
  await standIn.control("/__control/behaviour", {});
  await standIn.control("/__control/settings", { accessTokenTtl: 3600 });
  bridge.logs.length = 0;
});

const delta = async (before: Record<string, number>, key: string) =>
  ((await standIn.counters())[key] ?? 0) - (before[key] ?? 0);

async function makeAccount(): Promise<string> {
  const email = `writer-${crypto.randomUUID()}@example.com`;
  await standIn.control("/__control/users", { email, password: PASSWORD });
  return email;
}

async function signInAccount(email: string) {
  const { error } = await client.auth.signInWithPassword({ email, password: PASSWORD });
  expect(error).toBeNull();
}

// Records what the check did.
function recorder() {
  const calls: string[] = [];
  return {
    calls,
    deps: {
      setIsLoading: (v: boolean) => calls.push(`loading:${v}`),
      setIsAuthenticated: (v: boolean) => calls.push(`authenticated:${v}`),
      navigate: (path: string) => calls.push(`navigate:${path}`),
    },
  };
}

describe("fetchUser: start states", () => {
  type Row = {
    name: string;
    start: "none" | "anonymous" | "account";
    stored?: string | null;
    validate?: { status: number };
    calls: string[];
    anonymousSignUps: number;
    validations: number;
    storedAfter: string | null;
  };
  const rows: Row[] = [
    {
      name: "no session: one anonymous sign-up, no validation",
      start: "none",
      calls: ["loading:true", "loading:false"],
      anonymousSignUps: 1,
      validations: 0,
      storedAfter: null,
    },
    {
      name: "anonymous session: one validation, the page stays",
      start: "anonymous",
      calls: ["loading:true", "authenticated:false", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
    {
      name: "account with a remembered page: that page, key removed",
      start: "account",
      stored: "/settings",
      calls: ["loading:true", "authenticated:true", "navigate:/settings", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
    {
      name: "account with an empty remembered value: home, key kept",
      start: "account",
      stored: "",
      calls: ["loading:true", "authenticated:true", "navigate:/", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: "",
    },
    {
      name: "account, nothing remembered: home",
      start: "account",
      calls: ["loading:true", "authenticated:true", "navigate:/", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
    {
      name: "account whose validation answers 401: no navigation, the page stays remembered",
      start: "account",
      stored: "/settings",
      validate: { status: 401 },
      calls: ["loading:true", "authenticated:true", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: "/settings",
    },
    {
      name: "anonymous session whose validation answers 500: only the loading state ends",
      start: "anonymous",
      validate: { status: 500 },
      calls: ["loading:true", "authenticated:false", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
    {
      name: "a remembered path with a control character opens home",
      start: "account",
      stored: "/\t/evil.example",
      calls: ["loading:true", "authenticated:true", "navigate:/", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
    {
      name: "a remembered address outside the interface opens home",
      start: "account",
      stored: "//evil.example/path",
      calls: ["loading:true", "authenticated:true", "navigate:/", "loading:false"],
      anonymousSignUps: 0,
      validations: 1,
      storedAfter: null,
    },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      if (row.start === "anonymous") await client.auth.signInAnonymously();
      if (row.start === "account") await signInAccount(await makeAccount());
      if (row.stored !== undefined && row.stored !== null) localStorage.setItem("navigate_after_login", row.stored);
      if (row.validate) await standIn.control("/__control/behaviour", { validate: row.validate });
      const before = await standIn.counters();
      const { calls, deps } = recorder();
      await check.fetchUser(deps);
      expect(calls).toEqual(row.calls);
      expect(await delta(before, "signup_anonymous")).toBe(row.anonymousSignUps);
      expect(await delta(before, "validate")).toBe(row.validations);
      expect(localStorage.getItem("navigate_after_login")).toBe(row.storedAfter);
    });
  }

  it("the service down or refusing the anonymous sign-up still ends the loading state", async () => {
    for (const status of [400, 429, 500]) {
      await standIn.control("/__control/behaviour", { signup_anonymous: { status } });
      const { calls, deps } = recorder();
      await check.fetchUser(deps);
      expect(calls).toEqual(["loading:true", "loading:false"]);
      await expect(session.getAccessToken()).rejects.toMatchObject({
        name: "NoAccessTokenError",
        message: "No access token found",
      });
    }
  });

  it("writes a failure as one debug line with the error's name and message", async () => {
    await client.auth.signInAnonymously();
    await standIn.control("/__control/behaviour", { validate: { status: 401 } });
    await check.fetchUser(recorder().deps);
    const lines = bridge.messages().filter((m) => m.startsWith("[fetchUser] error"));
    expect(lines).toEqual(["[fetchUser] error AxiosError: Request failed with status code 401"]);
  });
});

describe("the validation request", () => {
  it("carries exactly the bearer token and no Content-Type, and no body", async () => {
    await client.auth.signInAnonymously();
    const token = await session.getAccessToken();
    await api.validateAccessToken();
    const sent = (await standIn.requests()).filter((r) => r.path === "/api/v1/authorization/access_token/validate");
    const last = sent[sent.length - 1];
    expect(last.method).toBe("POST");
    expect(last.headers.authorization).toBe(`Bearer ${token}`);
    expect(last.headers["content-type"]).toBeUndefined();
    expect(last.body).toBe("");
  });

  it("without a session is rejected before anything is sent", async () => {
    const before = await standIn.counters();
    await expect(api.validateAccessToken()).rejects.toMatchObject({ name: "NoAccessTokenError" });
    expect(await delta(before, "validate")).toBe(0);
  });

  it("rejects on a refused token and on a status outside 2xx", async () => {
    await client.auth.signInAnonymously();
    for (const status of [401, 403, 404, 500]) {
      await standIn.control("/__control/behaviour", { validate: { status } });
      await expect(api.validateAccessToken()).rejects.toMatchObject({ response: { status } });
    }
    await standIn.control("/__control/behaviour", {});
    await expect(api.validateAccessToken()).resolves.toMatchObject({ valid: true });
  });
});

describe("getAccessToken", () => {
  it("answers the anonymous user's token and says only whether a session was found", async () => {
    await client.auth.signInAnonymously();
    const { data } = await client.auth.getSession();
    bridge.logs.length = 0;
    expect(await session.getAccessToken()).toBe(data.session!.access_token);
    expect(bridge.messages()).toEqual([
      "[getAccessToken] called",
      "[getSession] called",
      "[getAccessToken] session found",
    ]);
  });

  it("renews an almost expired session before answering", async () => {
    // Tokens that live 60 s are inside the client's renewal margin at once.
    await standIn.control("/__control/settings", { accessTokenTtl: 60 });
    await client.auth.signInAnonymously();
    const first = (await client.auth.getSession()).data.session;
    await standIn.control("/__control/settings", { accessTokenTtl: 3600 });
    const before = await standIn.counters();
    const token = await session.getAccessToken();
    expect(token).not.toBe(first?.access_token);
    expect(await delta(before, "token_refresh_token")).toBe(1);
    // The renewed token is the one the product API accepts.
    await expect(api.validateAccessToken()).resolves.toMatchObject({ valid: true });
    expect(await session.getAccessToken()).toBe(token);
  });
});

describe("auth events and how often the check runs", () => {
  function Wrapper({ children }: { children: ReactNode }) {
    return <MemoryRouter initialEntries={["/workspace"]}>{children}</MemoryRouter>;
  }
  function useProbe() {
    const state = check.useSessionBootstrap();
    const location = useLocation();
    return { ...state, path: location.pathname };
  }
  const checks = () => bridge.messages().filter((m) => m === "[fetchUser] started").length;

  type Step = "anonymous" | "account" | "signOut" | "refresh" | "updateUser";
  type Row = {
    name: string;
    before: "none" | "anonymous" | "account";
    steps: { step: Step; checks: number; isAuthenticated: boolean }[];
    anonymousSignUps: number;
  };
  const rows: Row[] = [
    {
      name: "first start: the anonymous SIGNED_IN after the check's own sign-in runs nothing",
      before: "none",
      steps: [],
      anonymousSignUps: 1,
    },
    {
      name: "account sign-in from anonymous runs the check; a second one in a row does not",
      before: "anonymous",
      steps: [
        { step: "account", checks: 2, isAuthenticated: true },
        { step: "account", checks: 2, isAuthenticated: true },
      ],
      anonymousSignUps: 0,
    },
    {
      name: "sign-out after an account sign-in of this run: a check and a new anonymous session",
      before: "anonymous",
      steps: [
        { step: "account", checks: 2, isAuthenticated: true },
        { step: "signOut", checks: 3, isAuthenticated: false },
      ],
      anonymousSignUps: 1,
    },
    {
      name: "sign-out of an account restored at start: no check, no new anonymous session",
      before: "account",
      steps: [{ step: "signOut", checks: 1, isAuthenticated: false }],
      anonymousSignUps: 0,
    },
    {
      name: "TOKEN_REFRESHED and USER_UPDATED change nothing",
      before: "account",
      steps: [
        { step: "refresh", checks: 1, isAuthenticated: true },
        { step: "updateUser", checks: 1, isAuthenticated: true },
      ],
      anonymousSignUps: 0,
    },
  ];

  for (const row of rows) {
    it(row.name, async () => {
      const email = await makeAccount();
      if (row.before === "anonymous") await client.auth.signInAnonymously();
      if (row.before === "account") await signInAccount(email);
      bridge.logs.length = 0;
      const before = await standIn.counters();
      const { result, unmount } = renderHook(useProbe, { wrapper: Wrapper });
      await waitFor(() => expect(result.current.isLoading).toBe(false));
      expect(checks()).toBe(1);
      expect(result.current.isAuthenticated).toBe(row.before === "account");
      for (const { step, checks: expected, isAuthenticated } of row.steps) {
        await act(async () => {
          if (step === "anonymous") await client.auth.signInAnonymously();
          if (step === "account") await signInAccount(email);
          if (step === "signOut") await session.signOut();
          if (step === "refresh") await client.auth.refreshSession();
          if (step === "updateUser") await client.auth.updateUser({ data: { theme: "light" } });
        });
        await waitFor(() => {
          expect(checks()).toBe(expected);
          expect(result.current.isLoading).toBe(false);
          expect(result.current.isAuthenticated).toBe(isAuthenticated);
        });
      }
      // Let any event the last step caused arrive before counting.
      await new Promise((r) => setTimeout(r, 200));
      await waitFor(() => expect(result.current.isLoading).toBe(false));
      expect(await delta(before, "signup_anonymous")).toBe(row.anonymousSignUps);
      unmount();
    });
  }

  it("an account sign-in navigates to the remembered page", async () => {
    const email = await makeAccount();
    await client.auth.signInAnonymously();
    const { result, unmount } = renderHook(useProbe, { wrapper: Wrapper });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.path).toBe("/workspace");
    localStorage.setItem("navigate_after_login", "/settings");
    await act(() => signInAccount(email));
    await waitFor(() => expect(result.current.path).toBe("/settings"));
    expect(localStorage.getItem("navigate_after_login")).toBeNull();
    unmount();
  });

  it("sign-out reaches the service with the global scope", async () => {
    await signInAccount(await makeAccount());
    const before = await standIn.counters();
    await session.signOut();
    expect(await delta(before, "logout")).toBe(1);
    const logout = (await standIn.requests()).filter((r) => r.path.startsWith("/auth/v1/logout")).pop();
    expect(logout?.path).toBe("/auth/v1/logout?scope=global");
    expect(await session.getSession()).toBeNull();
  });

  it("a sign-out the service cannot complete passes no failure on", async () => {
    await signInAccount(await makeAccount());
    await standIn.control("/__control/behaviour", { logout: { status: 500 } });
    await expect(session.signOut()).resolves.toBeUndefined();
  });
});
