import { clsx, type ClassValue } from "clsx";
import type { Ref, RefCallback } from "react";
import { twMerge } from "tailwind-merge";

/**
 * Joins class values (strings, arrays, records of class → include?) and
 * resolves conflicting utility classes: of two classes that set the same
 * property group under the same variant, only the later one stays.
 */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

/** One ref callback that hands the node to every given ref; empty refs are skipped. */
export function mergeRefs<T>(...refs: Array<Ref<T> | undefined | null>): RefCallback<T> {
  return (node: T | null) => {
    for (const ref of refs) {
      if (typeof ref === "function") ref(node);
      else if (ref) (ref as { current: T | null }).current = node;
    }
  };
}
