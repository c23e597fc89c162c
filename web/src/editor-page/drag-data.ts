// What a content badge's drag carries, and what a drop target answers: the
// badge bar, the drop tracker and the elements all speak these.
import type { DocumentElement, ElementType } from "@/documents/types";

/** What a dragged badge carries: its texts in the language of the moment it was drawn. */
export interface BadgeDragData {
  instruction: string;
  node_type: ElementType;
  preview_text: string;
}

export interface DropTargetData {
  element: DocumentElement;
}
