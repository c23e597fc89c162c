// Where a dragged content badge would land. One tracker follows the drag for
// the whole editable instead of one drop target per element: when a badge is
// picked up, the boxes of the editable's elements are measured once; while it
// moves, the element whose box overlaps the badge's box most is the target.
// Elements learn whether they are the target through a subscription of their
// own, so a move re-renders only the element that stops and the one that
// starts being the target.
import { useDndMonitor, type Active, type DragMoveEvent, type DragStartEvent } from "@dnd-kit/core";
import { useCallback, useRef, useSyncExternalStore } from "react";
import { ReactEditor } from "slate-react";
import type { DocumentElement, DocumentEditor, ElementType } from "@/documents/types";
import type { BadgeDragData, DropTargetData } from "./drag-data";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The overlap of two boxes: the area of their intersection over the area of
 * their union, to four decimal places; 0 when they do not intersect.
 */
export function overlapRatio(a: Box, b: Box): number {
  const left = Math.max(a.left, b.left);
  const right = Math.min(a.left + a.width, b.left + b.width);
  const top = Math.max(a.top, b.top);
  const bottom = Math.min(a.top + a.height, b.top + b.height);
  if (left >= right || top >= bottom) return 0;
  const inter = (right - left) * (bottom - top);
  const ratio = inter / (a.width * a.height + b.width * b.height - inter);
  return Number(ratio.toFixed(4));
}

export interface MeasuredElement<T> {
  target: T;
  box: Box;
  /** Whether `other` is drawn inside this element. */
  contains: (other: T) => boolean;
}

/**
 * The element that the badge's box overlaps most. Elements come in document
 * order, parents before their children; on equal overlap a nested element
 * wins over the element that holds it, otherwise the earlier one.
 */
export function pickDropTarget<T>(badge: Box, elements: readonly MeasuredElement<T>[]): T | null {
  let best: MeasuredElement<T> | null = null;
  let bestRatio = 0;
  for (const candidate of elements) {
    const ratio = overlapRatio(badge, candidate.box);
    if (ratio <= 0) continue;
    if (ratio > bestRatio || (ratio === bestRatio && best !== null && best.contains(candidate.target))) {
      best = candidate;
      bestRatio = ratio;
    }
  }
  return best ? best.target : null;
}

// --- the current target, with one subscription per element ----------------

interface TargetState {
  element: DocumentElement | null;
  node_type: ElementType | null;
}

let current: TargetState = { element: null, node_type: null };
const listeners = new Map<DocumentElement, Set<() => void>>();

function notify(element: DocumentElement | null) {
  if (element) listeners.get(element)?.forEach((listener) => listener());
}

export function setBadgeDropTarget(element: DocumentElement | null, node_type: ElementType | null): void {
  if (current.element === element && current.node_type === node_type) return;
  const before = current.element;
  current = { element, node_type };
  notify(before);
  if (element !== before) notify(element);
}

/** The target of the badge in the air, in the shape of the drag library's `over`. */
export function badgeDropTarget(): { data: { current: DropTargetData } } | null {
  return current.element ? { data: { current: { element: current.element } } } : null;
}

/** The element type of the badge hovering over `element`, or null. */
export function useBadgePreview(element: DocumentElement): ElementType | null {
  const subscribe = useCallback(
    (listener: () => void) => {
      let set = listeners.get(element);
      if (!set) listeners.set(element, (set = new Set()));
      set.add(listener);
      return () => {
        set.delete(listener);
        if (set.size === 0) listeners.delete(element);
      };
    },
    [element],
  );
  return useSyncExternalStore(subscribe, () => (current.element === element ? current.node_type : null));
}

// --- the tracker ------------------------------------------------------------

function isBadge(active: Active): BadgeDragData | null {
  const data = active.data.current as Partial<BadgeDragData> | undefined;
  return data && typeof data.node_type === "string" ? (data as BadgeDragData) : null;
}

interface Measured {
  /** The editable's own box when the elements were measured. */
  origin: { left: number; top: number };
  elements: MeasuredElement<DocumentElement>[];
}

/** Every element of the editable, measured relative to the editable itself. */
function measure(editor: DocumentEditor): Measured | null {
  let root: HTMLElement;
  try {
    root = ReactEditor.toDOMNode(editor, editor);
  } catch {
    return null;
  }
  const origin = root.getBoundingClientRect();
  const elements: MeasuredElement<DocumentElement>[] = [];
  const domOf = new Map<DocumentElement, HTMLElement>();
  for (const dom of root.querySelectorAll<HTMLElement>('[data-slate-node="element"]')) {
    let node;
    try {
      node = ReactEditor.toSlateNode(editor, dom) as DocumentElement;
    } catch {
      continue;
    }
    const r = dom.getBoundingClientRect();
    domOf.set(node, dom);
    elements.push({
      target: node,
      box: { left: r.left - origin.left, top: r.top - origin.top, width: r.width, height: r.height },
      contains: (other) => {
        const inner = domOf.get(other);
        return !!inner && inner !== dom && dom.contains(inner);
      },
    });
  }
  return { origin: { left: origin.left, top: origin.top }, elements };
}

/**
 * Follows badge drags of the surrounding drag-and-drop context over the
 * editable of `editor`. The boxes are those of the moment the badge was
 * picked up (the preview drawn meanwhile moves no target), following the
 * editable when it scrolls.
 */
export function useBadgeDropTracker(editor: DocumentEditor): void {
  const measured = useRef<Measured | null>(null);
  const follow = (active: Active, delta: { x: number; y: number }) => {
    const badge = isBadge(active);
    if (!badge) return;
    if (!measured.current) measured.current = measure(editor);
    const m = measured.current;
    const rect = active.rect.current.translated ?? active.rect.current.initial;
    if (!m || !rect) return setBadgeDropTarget(null, null);
    let root: HTMLElement;
    try {
      root = ReactEditor.toDOMNode(editor, editor);
    } catch {
      return setBadgeDropTarget(null, null);
    }
    const now = root.getBoundingClientRect();
    const moved = active.rect.current.translated ? { x: 0, y: 0 } : delta;
    const box = {
      left: rect.left + moved.x - now.left,
      top: rect.top + moved.y - now.top,
      width: rect.width,
      height: rect.height,
    };
    setBadgeDropTarget(pickDropTarget(box, m.elements), badge.node_type);
  };
  const end = () => {
    measured.current = null;
    setBadgeDropTarget(null, null);
  };
  useDndMonitor({
    onDragStart: ({ active }: DragStartEvent) => {
      measured.current = null;
      if (isBadge(active)) measured.current = measure(editor);
    },
    onDragMove: ({ active, delta }: DragMoveEvent) => follow(active, delta),
    onDragOver: ({ active, delta }: DragMoveEvent) => follow(active, delta),
    onDragEnd: end,
    onDragCancel: end,
  });
}
