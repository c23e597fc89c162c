// Draws one run of text: its marks, and the decoration members the editable
// hands it (stored selection, thread divider, suggested revisions, cursor hint).
import type { RenderLeafProps } from "slate-react";
import type { TextLeaf } from "@/documents/types";
import type { DecorationRange } from "./decorations";
import { QuestionPopover, ReplaceTextRevisionPopover } from "./revision-popovers";

export type LeafRecord = TextLeaf & Omit<DecorationRange, "anchor" | "focus">;

export function EditorLeaf({ attributes, children, leaf }: RenderLeafProps) {
  const record = leaf as LeafRecord;
  // A piece of no width is where a point decoration stands (the cursor hint,
  // a thread divider): it draws only that. A revision that covers the whole
  // leaf covers the point too, but its trigger belongs to the leaf's text.
  const pointOnly = record.text === "" && (record.tip !== undefined || record.divider === true);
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
  if (record.replacing_text && !pointOnly) {
    // A replacement shows the text as it is, without its marks, and the trigger after it.
    content = (
      <span className="relative inline">
        {children}
        {/* Keyed by revision: when the revision goes, its open popover goes with it. */}
        <ReplaceTextRevisionPopover
          key={record.replacing_text.function_id}
          original_text={record.text}
          replacing_text={record.replacing_text.value}
          function_id={record.replacing_text.function_id}
          comment={record.replacing_text.comment}
        />
      </span>
    );
  }
  if (record.question && !pointOnly) {
    content = (
      <span className="relative inline">
        <QuestionPopover key={record.question.function_id} question={record.question.value} />
        {content}
      </span>
    );
  }
  const className = record.is_loading
    ? record.selected
      ? "loading selected"
      : "loading"
    : record.selected
      ? "selected"
      : undefined;
  return (
    <span {...attributes} data-testid="leaf" className={className}>
      {content}
      {record.tip !== undefined && (
        <span contentEditable={false} className="select-none text-gray-500 text-xs ml-2">
          {record.tip}
        </span>
      )}
    </span>
  );
}
