import { describe, expect, it } from "vitest";
import { overlapRatio, pickDropTarget, type Box, type MeasuredElement } from "./badge-drop";

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe("badge drop target", () => {
  it("measures overlap as intersection over union, to four decimal places", () => {
    const CASES: [Box, Box, number][] = [
      [box(0, 0, 10, 10), box(0, 0, 10, 10), 1],
      [box(0, 0, 10, 10), box(5, 0, 10, 10), 0.3333],
      [box(0, 0, 10, 10), box(0, 0, 30, 10), 0.3333],
      [box(0, 0, 3, 1), box(1, 0, 3, 1), 0.5],
      [box(0, 0, 7, 1), box(0, 0, 3, 1), 0.4286],
      // Touching edges and distant boxes do not overlap.
      [box(0, 0, 10, 10), box(10, 0, 10, 10), 0],
      [box(0, 0, 10, 10), box(0, 50, 10, 10), 0],
    ];
    for (const [a, b, ratio] of CASES) {
      expect(overlapRatio(a, b)).toBe(ratio);
      expect(overlapRatio(b, a)).toBe(ratio);
    }
  });

  // A list (0..100 high) with two items, then a paragraph below it.
  type Name = "list" | "item1" | "item2" | "para";
  const inside: Record<Name, Name[]> = { list: ["item1", "item2"], item1: [], item2: [], para: [] };
  const element = (name: Name, b: Box): MeasuredElement<Name> => ({
    target: name,
    box: b,
    contains: (other) => inside[name].includes(other),
  });
  const layout = [
    element("list", box(0, 0, 400, 100)),
    element("item1", box(20, 0, 380, 50)),
    element("item2", box(20, 50, 380, 50)),
    element("para", box(0, 100, 400, 40)),
  ];

  it("picks the element the badge overlaps most, nested or not, and nothing away from every element", () => {
    const CASES: [string, Box, Name | null][] = [
      ["inside the first item", box(30, 10, 100, 20), "item1"],
      ["across both items, more on the second", box(30, 45, 100, 20), "item2"],
      ["over the paragraph", box(0, 110, 120, 20), "para"],
      ["between the list and the paragraph, more on the paragraph", box(0, 95, 120, 20), "para"],
      ["covering the list", box(0, 0, 400, 100), "list"],
      ["below everything", box(0, 500, 100, 20), null],
      ["right of everything", box(600, 10, 100, 20), null],
    ];
    for (const [what, badge, expected] of CASES)
      expect([what, pickDropTarget(badge, layout)]).toEqual([what, expected]);
  });

  it("on equal overlap prefers the element inside over the one that holds it, else the earlier", () => {
    const same = box(0, 0, 100, 20);
    const nested: MeasuredElement<string>[] = [
      { target: "outer", box: same, contains: (o) => o === "inner" },
      { target: "inner", box: same, contains: () => false },
    ];
    expect(pickDropTarget(box(0, 0, 100, 20), nested)).toBe("inner");
    const siblings: MeasuredElement<string>[] = [
      { target: "first", box: box(0, 0, 100, 20), contains: () => false },
      { target: "second", box: box(0, 20, 100, 20), contains: () => false },
    ];
    // Half over each.
    expect(pickDropTarget(box(0, 10, 100, 20), siblings)).toBe("first");
  });
});
