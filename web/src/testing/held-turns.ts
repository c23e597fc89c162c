// For tests of work that goes on in later tasks through `nextTask` (mocked
// with vi.mock("@/lib/next-task")): every turn is held until the test lets it go.
import { vi } from "vitest";
import { nextTask } from "@/lib/next-task";

/** Holds every later task of the mocked `nextTask`; the answer lets the oldest one go and waits a task. */
export function heldTurns(): () => Promise<void> {
  const waiting: (() => void)[] = [];
  vi.mocked(nextTask).mockImplementation(() => new Promise<void>((resolve) => waiting.push(resolve)));
  return async () => {
    waiting.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
}
