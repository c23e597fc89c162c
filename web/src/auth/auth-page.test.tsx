// The sign-in page's Google button and the reset page, with the real client
// against the auth stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { startAuthStandIn, type AuthStandIn } from "@/testing/auth-standin";
import { i18n } from "@/i18n";

let standIn: AuthStandIn;
let pages: typeof import("./auth-page");
let reset: typeof import("./reset-password-page");
let client: (typeof import("@/session/backend-client"))["backendClient"];
let opened: string[];
let shellAnswer: () => Promise<unknown>;

beforeAll(async () => {
  standIn = await startAuthStandIn();
  vi.stubEnv("VITE_BACKEND_URL", standIn.url);
  vi.stubEnv("VITE_BACKEND_ANON_KEY", "local-anon-key");
  vi.stubEnv("VITE_AUTH_CALLBACK_URL", "https://site.example/auth/callback");
  pages = await import("./auth-page");
  reset = await import("./reset-password-page");
  client = (await import("@/session/backend-client")).backendClient;
});
afterAll(() => standIn.stop());

beforeEach(async () => {
  await i18n.changeLanguage("en");
  opened = [];
  shellAnswer = async () => null;
  window.__ZORVI_IPC__ = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === "plugin:shell|open") {
        opened.push(String(args.path));
        return shellAnswer();
      }
      return Promise.resolve(null);
    },
    listen: async () => async () => undefined,
    unlisten: async () => null,
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await client.auth.signOut({ scope: "local" });
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("AuthPage", () => {
  it("Sign in with Google opens the authorize address with PKCE and prompt=consent", async () => {
    render(
      <MemoryRouter>
        <pages.AuthPage />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByText("Sign in with Google"));
    await waitFor(() => expect(opened.length).toBe(1));
    const url = new URL(opened[0]);
    expect(url.origin + url.pathname).toBe(`${standIn.url}/auth/v1/authorize`);
    expect(url.searchParams.get("provider")).toBe("google");
    expect(url.searchParams.get("redirect_to")).toBe("https://site.example/auth/callback");
    expect(url.searchParams.get("prompt")).toBe("consent");
    expect(url.searchParams.get("code_challenge")).toBeTruthy();
    expect(Object.keys(localStorage).some((k) => k.endsWith("-code-verifier"))).toBe(true);
    expect(document.querySelector(".auth-error")).toBeNull();
  });

  it("a browser that cannot be opened shows the failure text", async () => {
    shellAnswer = () => Promise.reject("failed to open address: no handler");
    render(
      <MemoryRouter>
        <pages.AuthPage />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByText("Sign in with Google"));
    await waitFor(() =>
      expect(document.querySelector(".auth-error")?.textContent).toBe("Failed to login with Google."),
    );
  });

  it("the form's labels are translated; the Google label is not", async () => {
    await i18n.changeLanguage("ko");
    render(
      <MemoryRouter>
        <pages.AuthPage />
      </MemoryRouter>,
    );
    expect(screen.getByText("Sign in with Google")).toBeTruthy();
    expect(screen.getByText(i18n.t("pages.auth_page.sign_in.email_label"))).toBeTruthy();
    expect(screen.getByRole("button", { name: i18n.t("pages.auth_page.sign_in.button_label") })).toBeTruthy();
  });

  it.each([
    ["en", "The service cannot be reached. Check the connection and try again."],
    ["ko", "서비스에 연결할 수 없습니다. 연결을 확인하고 다시 시도해주세요."],
  ])("a sign-in with the service out of reach says so in words of the interface (%s)", async (language, text) => {
    await i18n.changeLanguage(language);
    // What the web view gives for a connection that cannot be made.
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Load failed"));
    render(
      <MemoryRouter>
        <pages.AuthPage />
      </MemoryRouter>,
    );
    const email = screen.getByPlaceholderText(i18n.t("pages.auth_page.sign_in.email_input_placeholder"));
    const password = screen.getByPlaceholderText(i18n.t("pages.auth_page.sign_in.password_input_placeholder"));
    fireEvent.change(email, { target: { value: "a@example.com" } });
    fireEvent.change(password, { target: { value: "secret-password" } });
    fireEvent.submit(email.closest("form")!);
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    expect(screen.queryByText("Load failed")).toBeNull();
  });
});

describe("ResetPasswordPage", () => {
  async function signedIn() {
    const email = `r-${crypto.randomUUID()}@example.com`;
    await standIn.control("/__control/users", { email, password: "old-password" });
    await client.auth.signInWithPassword({ email, password: "old-password" });
    return email;
  }
  const rows = [
    { name: "refused by the service", password: "abc", success: null, error: "Failed to reset password." },
    { name: "accepted", password: "brand-new-password", success: "Password reset successfully.", error: null },
  ];
  for (const row of rows) {
    it(row.name, async () => {
      await signedIn();
      render(<reset.ResetPasswordPage />);
      const field = screen.getByPlaceholderText("********") as HTMLInputElement;
      fireEvent.change(field, { target: { value: row.password } });
      await act(async () => {
        fireEvent.submit(field.form!);
      });
      await waitFor(() => expect(screen.getByRole("button").textContent).toBe("Reset"));
      expect(document.querySelector(".auth-success")?.textContent ?? null).toBe(row.success);
      expect(document.querySelector(".auth-error")?.textContent ?? null).toBe(row.error);
      expect(field.value).toBe(row.password);
    });
  }

  it("while the update runs the button reads Resetting... and is disabled", async () => {
    await signedIn();
    await standIn.control("/__control/behaviour", { user_put: { delayMs: 300 } });
    render(<reset.ResetPasswordPage />);
    const field = screen.getByPlaceholderText("********") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "another-password" } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(screen.getByRole("button").textContent).toBe("Resetting..."));
    expect((screen.getByRole("button") as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getByRole("button").textContent).toBe("Reset"), { timeout: 3000 });
    await standIn.control("/__control/behaviour", {});
  });

  it("without a session the update fails with the error text", async () => {
    render(<reset.ResetPasswordPage />);
    const field = screen.getByPlaceholderText("********") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "a-password" } });
    await act(async () => {
      fireEvent.submit(field.form!);
    });
    await waitFor(() => expect(document.querySelector(".auth-error")?.textContent).toBe("Failed to reset password."));
  });

  it("keeps the language a text was set in", async () => {
    await signedIn();
    render(<reset.ResetPasswordPage />);
    const field = screen.getByPlaceholderText("********") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "x" } });
    await act(async () => {
      fireEvent.submit(field.form!);
    });
    await waitFor(() => expect(document.querySelector(".auth-error")).not.toBeNull());
    await act(() => i18n.changeLanguage("ko"));
    expect(document.querySelector(".auth-error")?.textContent).toBe("Failed to reset password.");
    await i18n.changeLanguage("en");
  });
});
