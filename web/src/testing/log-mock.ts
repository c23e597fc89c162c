// The log module for tests: its writes are recorded by mocks and never reach
// the native side; everything else is the real module.
import { vi } from "vitest";
import type * as Log from "@/lib/log";

export function quietLog(original: typeof Log): typeof Log {
  return {
    ...original,
    logDebug: vi.fn(async () => undefined),
    logInfo: vi.fn(async () => undefined),
    logWarn: vi.fn(async () => undefined),
    logError: vi.fn(async () => undefined),
  };
}
