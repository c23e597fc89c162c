import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/next-task", () => ({ nextTask: vi.fn() }));
vi.mock("./warm-drawing", () => ({ warmDrawing: vi.fn(async () => undefined) }));
vi.mock("@/markdown/file-conversion", () => ({ markdownToDocument: vi.fn(() => []) }));
vi.mock("@/markdown/off-thread", () => ({ startMarkdownWorker: vi.fn() }));

import { nextTask } from "@/lib/next-task";
import { heldTurns } from "@/testing/held-turns";
import { EDITOR_FACES, warmFaces, warmEditorAfterStart, type Face } from "./warm-faces";
import { warmDrawing } from "./warm-drawing";
import { markdownToDocument } from "@/markdown/file-conversion";
import { startMarkdownWorker } from "@/markdown/off-thread";

const drawnLines = () =>
  [...document.body.querySelectorAll<HTMLElement>("[aria-hidden='true'] > div")].map((line) => ({
    className: line.className,
    weight: line.style.fontWeight,
    style: line.style.fontStyle,
    text: line.textContent,
  }));

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe("warming the editor's faces", () => {
  it("draws one face a task, out of sight, as a mark of its block would, and leaves nothing behind", async () => {
    const next = heldTurns();
    const faces: Face[] = [
      { className: "text-3xl font-semibold" },
      { className: "leading-7", bold: true },
      { className: "leading-7", italic: true },
      { className: "leading-7", bold: true, italic: true },
    ];
    let finished = false;
    const warm = warmFaces(faces).then(() => (finished = true));

    const seen = [drawnLines()];
    const box = document.body.querySelector<HTMLElement>("[aria-hidden='true']")!;
    expect(box.style.visibility).toBe("hidden");
    expect(box.style.position).toBe("fixed");
    expect(parseInt(box.style.left)).toBeLessThan(-1000);
    for (let turn = 1; turn < faces.length; turn++) {
      await next();
      seen.push(drawnLines());
    }
    expect(seen).toEqual([
      [{ className: "text-3xl font-semibold", weight: "", style: "", text: "Ag 가" }],
      [{ className: "leading-7", weight: "bolder", style: "", text: "Ag 가" }],
      [{ className: "leading-7", weight: "", style: "italic", text: "Ag 가" }],
      [{ className: "leading-7", weight: "bolder", style: "italic", text: "Ag 가" }],
    ]);
    expect(finished).toBe(false);

    await next();
    await warm;
    expect(document.body.children).toHaveLength(0);
  });

  it("waits for the page to have loaded, and then a while longer; the drawing follows the faces, then Markdown reading, then the worker's start", async () => {
    vi.useFakeTimers();
    vi.mocked(nextTask).mockReset().mockResolvedValue(undefined);
    const state = vi.spyOn(document, "readyState", "get").mockReturnValue("loading");
    warmEditorAfterStart();
    await vi.advanceTimersByTimeAsync(5000);
    expect(nextTask).not.toHaveBeenCalled();

    state.mockReturnValue("complete");
    window.dispatchEvent(new Event("load"));
    await vi.advanceTimersByTimeAsync(100);
    expect(nextTask).not.toHaveBeenCalled();
    expect(warmDrawing).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(5000);
    const tasks = vi.mocked(nextTask).mock.invocationCallOrder;
    // A task a face, then a task a reading of Markdown.
    const readings = vi.mocked(markdownToDocument).mock.invocationCallOrder;
    expect(readings.length).toBeGreaterThan(1);
    expect(tasks.length).toBe(EDITOR_FACES.length + readings.length);
    expect(warmDrawing).toHaveBeenCalledTimes(1);
    const drawing = vi.mocked(warmDrawing).mock.invocationCallOrder[0]!;
    expect(drawing).toBeGreaterThan(tasks[EDITOR_FACES.length - 1]!);
    expect(readings[0]).toBeGreaterThan(drawing);
    readings.forEach((reading, i) => expect(tasks[EDITOR_FACES.length + i]).toBeGreaterThan(reading));
    expect(startMarkdownWorker).toHaveBeenCalledTimes(1);
    expect(vi.mocked(startMarkdownWorker).mock.invocationCallOrder[0]).toBeGreaterThan(tasks.at(-1)!);
    expect(document.body.children).toHaveLength(0);
  });
});
