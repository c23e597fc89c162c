// The file plug-in's two calls as a test sees them once it has replaced
// "@/lib/platform/fs" by mocks (a vi.mock factory giving readTextFile and
// writeTextFile as vi.fn()).
import { vi } from "vitest";
import { readTextFile, writeTextFile } from "@/lib/platform/fs";

export const mockedRead = vi.mocked(readTextFile);
export const mockedWrite = vi.mocked(writeTextFile);

/** Forgets every call and answer; from then on a write succeeds. */
export function resetFileMocks(): void {
  mockedRead.mockReset();
  mockedWrite.mockReset();
  mockedWrite.mockResolvedValue(undefined);
}
