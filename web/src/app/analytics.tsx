import type { ReactNode } from "react";
import { PostHogProvider } from "posthog-js/react";
import { ANALYTICS_KEY, ANALYTICS_OPTIONS } from "@/session/config";

/**
 * Starts the product-analytics client once, with its automatic capture of
 * page views, page leaves and interactions. Without a project key (local and
 * test builds) the client is not started at all.
 */
export function AnalyticsProvider({ children }: { children: ReactNode }) {
  if (!ANALYTICS_KEY) return <>{children}</>;
  return (
    <PostHogProvider apiKey={ANALYTICS_KEY} options={ANALYTICS_OPTIONS}>
      {children}
    </PostHogProvider>
  );
}
