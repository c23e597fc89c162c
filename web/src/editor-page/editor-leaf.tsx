// Draws one run of text: its marks, and the decoration members the editable
// hands it (stored selection, thread divider, cursor hint). The revision
// popovers of a suggested change are drawn around it by the review.
import type { RenderLeafProps } from "slate-react";
import type { TextLeaf } from "@/documents/types";
import type { DecorationRange } from "./decorations";

export type LeafRecord = TextLeaf & Omit<DecorationRange, "anchor" | "focus">;

export function EditorLeaf({ attributes, children, leaf }: RenderLeafProps) {
  const record = leaf as LeafRecord;
  let content = children;
  if (record.bold) content = <strong>{content}</strong>;
  if (record.italic) content = <em>{content}</em>;
  if (record.underline) content = <u>{content}</u>;
  if (record.divider) {
    content = (
      <>
        <span className="text-red-500">{content}</span>
        <span contentEditable={false} className="block select-none border-t border-gray-300 mb-4" />
      </>
    );
  }
  const className = [record.is_loading ? "loading" : "", record.selected ? "selected" : ""].filter(Boolean).join(" ");
  return (
    <span {...attributes} data-testid="leaf" className={className || undefined}>
      {content}
      {record.tip !== undefined && (
        <span contentEditable={false} className="select-none text-gray-500 opacity-50 text-xs ml-2">
          {record.tip}
        </span>
      )}
    </span>
  );
}
