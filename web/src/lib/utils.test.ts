import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";

import { cn, mergeRefs } from "./utils";

describe("cn", () => {
  it.each([
    // later class of the same property group wins
    [["px-4", "px-2"], "px-2"],
    [["bg-transparent", "bg-white"], "bg-white"],
    [["rounded-md", "rounded-lg"], "rounded-lg"],
    [["h-9 px-4 py-2", "p-0"], "h-9 p-0"],
    [["size-9", "size-7"], "size-7"],
    [["w-3/4", "w-(--sidebar-width)"], "w-(--sidebar-width)"],
    [["bg-sidebar-accent", "bg-sidebar"], "bg-sidebar"],
    [["hover:bg-accent", "hover:bg-primary/90"], "hover:bg-primary/90"],
    // different variants or different groups both stay
    [["bg-white", "data-[state=on]:bg-accent"], "bg-white data-[state=on]:bg-accent"],
    [["text-muted-foreground", "text-sm"], "text-muted-foreground text-sm"],
    [["border", "border-input"], "border border-input"],
    // value kinds: arrays, records, empty values
    [["a", ["b", ["c"]]], "a b c"],
    [[{ a: true, b: false, c: 1 }], "a c"],
    [["a", "", null, undefined, false, 0, "b"], "a b"],
  ] as const)("%j gives %j", (input, expected) => {
    expect(cn(...(input as unknown as Parameters<typeof cn>))).toBe(expected);
  });
});

describe("mergeRefs", () => {
  it("hands the node to function and object refs and skips empty ones", () => {
    const fn = vi.fn();
    const obj = createRef<HTMLDivElement>();
    const ref = mergeRefs<HTMLDivElement>(fn, null, obj, undefined);
    const node = document.createElement("div");

    ref(node);
    expect(fn).toHaveBeenCalledWith(node);
    expect(obj.current).toBe(node);

    ref(null);
    expect(fn).toHaveBeenLastCalledWith(null);
    expect(obj.current).toBeNull();
  });
});
