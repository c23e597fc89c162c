// Without a project key the analytics client is never started.
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.resetModules();
});

async function renderWithKey(key: string) {
  vi.stubEnv("VITE_ANALYTICS_KEY", key);
  vi.stubEnv("VITE_ANALYTICS_HOST", "http://127.0.0.1:9/analytics");
  vi.resetModules();
  const posthog = (await import("posthog-js")).default;
  const init = vi.spyOn(posthog, "init").mockImplementation(() => posthog);
  const { AnalyticsProvider } = await import("./analytics");
  render(
    <AnalyticsProvider>
      <p>page</p>
    </AnalyticsProvider>,
  );
  expect(screen.getByText("page")).toBeTruthy();
  return init;
}

describe("AnalyticsProvider", () => {
  it("an empty key: the page renders and the client is not started", async () => {
    const init = await renderWithKey("");
    expect(init).not.toHaveBeenCalled();
  });

  it("a key: the client starts once with the key and the ingestion host", async () => {
    const init = await renderWithKey("phc_test");
    expect(init).toHaveBeenCalledTimes(1);
    expect(init.mock.calls[0][0]).toBe("phc_test");
    expect(init.mock.calls[0][1]).toMatchObject({ api_host: "http://127.0.0.1:9/analytics" });
  });
});
