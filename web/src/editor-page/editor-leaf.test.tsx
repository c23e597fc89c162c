import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { EditorLeaf, type LeafRecord } from "./editor-leaf";

afterEach(cleanup);

function draw(leaf: Partial<LeafRecord>) {
  const { container } = render(
    <EditorLeaf
      attributes={{ "data-slate-leaf": true }}
      leaf={{ text: "abc", ...leaf } as never}
      text={{ text: "abc" }}
    >
      <span data-testid="content">abc</span>
    </EditorLeaf>,
  );
  return container.querySelector('[data-testid="leaf"]') as HTMLElement;
}

describe("leaf drawing", () => {
  const cases: Array<[string, Partial<LeafRecord>, string, string | null]> = [
    // name, leaf, selector that must hold the content, class of the outer element
    ["plain", {}, '[data-testid="leaf"] > [data-testid="content"]', null],
    ["bold", { bold: true }, "strong > [data-testid=content]", null],
    ["italic", { italic: true }, "em > [data-testid=content]", null],
    ["bold and italic nest in that order", { bold: true, italic: true }, "em > strong > [data-testid=content]", null],
    ["underline", { underline: true }, "u > [data-testid=content]", null],
    ["stored selection", { selected: true }, "[data-testid=content]", "selected"],
    ["loading and selected", { is_loading: true, selected: true }, "[data-testid=content]", "loading selected"],
  ];
  it.each(cases)("%s", (_name, leaf, selector, className) => {
    const outer = draw(leaf);
    expect(outer.querySelector(selector)).not.toBeNull();
    expect(outer.getAttribute("class")).toBe(className);
    expect(outer.hasAttribute("data-slate-leaf")).toBe(true);
  });

  it("draws a divider as red content followed by a rule that cannot be edited", () => {
    const outer = draw({ divider: true });
    const rule = outer.querySelector('[contenteditable="false"]')!;
    expect(rule.className).toContain("border-t");
    expect(outer.querySelector(".text-red-500 > [data-testid=content]")).not.toBeNull();
  });

  it("draws the hint after the content, not editable and not selectable", () => {
    const outer = draw({ tip: "⌘ + K Show ideas" });
    const tip = outer.lastElementChild as HTMLElement;
    expect(tip.textContent).toBe("⌘ + K Show ideas");
    expect(tip.getAttribute("contenteditable")).toBe("false");
    expect(tip.className).toContain("select-none");
  });

  it("draws a replacement as the plain text followed by its trigger, and a question's trigger before the content", () => {
    const replacing = draw({
      bold: true,
      italic: true,
      replacing_text: { value: "abd", function_id: "f1", comment: "c" },
    });
    expect(replacing.querySelector("strong, em")).toBeNull();
    const wrapper = replacing.firstElementChild as HTMLElement;
    expect(wrapper.className).toContain("relative");
    expect(wrapper.firstElementChild?.getAttribute("data-testid")).toBe("content");
    expect(wrapper.lastElementChild?.getAttribute("data-slot")).toBe("popover-trigger");

    const asking = draw({ bold: true, question: { value: "Why?", function_id: "f2" } });
    const box = asking.firstElementChild as HTMLElement;
    expect(box.firstElementChild?.getAttribute("data-slot")).toBe("popover-trigger");
    expect(box.querySelector("strong > [data-testid=content]")).not.toBeNull();
  });

  it.each<[string, number, Partial<LeafRecord>]>([
    [
      "the hint's empty piece at the end of a replaced leaf",
      0,
      { text: "", tip: "hint", replacing_text: { value: "x", function_id: "f", comment: "" } },
    ],
    [
      "the hint's empty piece at the end of a questioned leaf",
      0,
      { text: "", tip: "hint", question: { value: "Why?", function_id: "f" } },
    ],
    [
      "a divider's empty piece inside a replaced leaf",
      0,
      { text: "", divider: true, replacing_text: { value: "x", function_id: "f", comment: "" } },
    ],
    [
      "an empty replaced leaf with nothing else on it",
      1,
      { text: "", replacing_text: { value: "x", function_id: "f", comment: "" } },
    ],
    [
      "a questioned piece with text that also carries the hint",
      1,
      { text: "abc", tip: "hint", question: { value: "Why?", function_id: "f" } },
    ],
  ])("%s draws %i revision triggers", (_name, count, leaf) => {
    const outer = draw(leaf);
    expect(outer.querySelectorAll('[data-slot="popover-trigger"]')).toHaveLength(count);
    if (leaf.tip) expect(outer.lastElementChild?.textContent).toBe("hint");
  });
});
