import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/next-task", () => ({ nextTask: vi.fn() }));

import type { DocumentNode } from "@/documents/types";
import { nextTask } from "@/lib/next-task";
import { heldTurns } from "@/testing/held-turns";
import { ELEMENT_CLASSES } from "./editor-element";
import { WARM_DOCUMENT, warmDrawing } from "./warm-drawing";

function* walk(nodes: readonly DocumentNode[]): Generator<DocumentNode> {
  for (const node of nodes) {
    yield node;
    if ("children" in node) yield* walk(node.children as DocumentNode[]);
  }
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe("warming the editor's drawing", () => {
  it("holds every element type the editor draws and every mark", () => {
    const nodes = [...walk(WARM_DOCUMENT)];
    const types = new Set(nodes.map((node) => ("type" in node ? node.type : undefined)));
    for (const type of [...Object.keys(ELEMENT_CLASSES), "tr", "td"]) expect(types, type).toContain(type);
    for (const mark of ["bold", "italic", "underline"]) {
      expect(nodes.some((node) => (node as unknown as Record<string, unknown>)[mark] === true)).toBe(true);
    }
  });

  it("styles the editor's own drawing in the page within one task, and leaves nothing behind", async () => {
    const next = heldTurns();
    const styled: { element: Element; inPage: boolean; html: string }[] = [];
    const read = window.getComputedStyle.bind(window);
    vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) => {
      styled.push({ element, inPage: document.body.contains(element), html: (element as HTMLElement).innerHTML });
      return read(element, pseudo);
    });
    let finished = false;
    const warm = warmDrawing().then(() => (finished = true));

    // Drawn outside the page: nothing in the page meets it between tasks.
    expect(document.body.children).toHaveLength(0);
    expect(styled).toHaveLength(0);
    await next();
    expect(styled).toHaveLength(1);
    expect(styled[0]!.inPage).toBe(true);
    const drawn = document.createElement("div");
    drawn.innerHTML = styled[0]!.html;
    // Through the editor's renderers: its element classes, its leaves and the framework's editable.
    expect(drawn.querySelector(".editor-page > .editable[data-slate-editor]")).not.toBeNull();
    expect(drawn.querySelector(`h2[data-slate-node="element"].${ELEMENT_CLASSES.h2[0].split(" ")[0]}`)).not.toBeNull();
    expect(drawn.querySelector('ul > li [data-testid="leaf"] strong')).not.toBeNull();
    expect(drawn.querySelector('p [data-testid="leaf"] em strong')).not.toBeNull();
    expect(drawn.querySelector("table tr td [data-testid='leaf']")).not.toBeNull();
    expect(document.body.children).toHaveLength(0);
    expect(finished).toBe(false);

    await next();
    await warm;
    expect(styled).toHaveLength(1);
    expect(document.body.children).toHaveLength(0);
    // Let go: the framework's editable is gone from the box too.
    expect(styled[0]!.element.childElementCount).toBe(0);
  });

  it("takes the box out of the page when styling fails", async () => {
    vi.mocked(nextTask).mockResolvedValue(undefined);
    vi.spyOn(window, "getComputedStyle").mockImplementation(() => {
      throw new Error("no style");
    });
    await expect(warmDrawing()).rejects.toThrow("no style");
    expect(document.body.children).toHaveLength(0);
  });
});
