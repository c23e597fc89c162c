// The content badge bar: badges that the writer drags onto the document to
// have a generated heading or paragraph placed after the element they land on.
import { useDraggable, type Active } from "@dnd-kit/core";
import { useTranslation } from "react-i18next";
import { ReactEditor } from "slate-react";
import { Badge } from "@/components/ui/badge";
import { contentBadgeKey, CONTENT_BADGE_NAMES, type ContentBadgeName } from "@/ai/catalogue/content-badges";
import type { DocumentEditor, ElementType } from "@/documents/types";
import { logError } from "@/lib/log";
import { generateElementContentCommand } from "./ai-commands";
import type { BadgeDragData, DropTargetData } from "./drag-data";
import { describeThrown } from "./shortcuts";

export interface ContentBadgeDefinition {
  label: string;
  instruction: string;
  preview_text: string;
  node_type: ElementType;
}

const NODE_TYPES: Record<ContentBadgeName, ElementType> = {
  h1_hooking: "h1",
  h1_question: "h1",
  paragraph_short: "p",
};

export const CONTENT_BADGES: Readonly<Record<ContentBadgeName, ContentBadgeDefinition>> = Object.fromEntries(
  CONTENT_BADGE_NAMES.map((name) => [
    name,
    {
      label: contentBadgeKey(name, "label"),
      instruction: contentBadgeKey(name, "instruction"),
      preview_text: contentBadgeKey(name, "preview_text"),
      node_type: NODE_TYPES[name],
    },
  ]),
) as Record<ContentBadgeName, ContentBadgeDefinition>;

export function ContentBadge({ label, instruction, node_type, preview_text }: ContentBadgeDefinition) {
  const { t } = useTranslation();
  const data: BadgeDragData = { instruction: t(instruction), node_type, preview_text: t(preview_text) };
  const { attributes, listeners, setNodeRef, transform } = useDraggable({ id: instruction, data });
  const style = transform ? { transform: `translate3d(${transform.x}px, ${transform.y}px, 0)` } : undefined;
  return (
    <div ref={setNodeRef} className="cursor-pointer" style={style} {...listeners} {...attributes}>
      <Badge variant="secondary">{t(label)}</Badge>
    </div>
  );
}

export function ContentBadgeBar() {
  return (
    <div data-testid="content-badge-bar" className="content-badge-bar fixed bottom-0 right-0 p-2 max-w-md">
      <div className="flex gap-1">
        {Object.entries(CONTENT_BADGES).map(([name, badge]) => (
          <ContentBadge key={name} {...badge} />
        ))}
      </div>
    </div>
  );
}

function isBadgeDragData(value: unknown): value is BadgeDragData {
  return typeof value === "object" && value !== null && typeof (value as BadgeDragData).node_type === "string";
}

/** The drop of a badge: generate content after the element it landed on. */
export function handleBadgeDrop(
  editor: DocumentEditor,
  { active, over }: { active: Pick<Active, "data">; over: { data: { current?: unknown } } | null },
): void {
  const badge = active.data.current;
  if (!isBadgeDragData(badge) || !over) return;
  const target = over.data.current as DropTargetData | undefined;
  if (!target?.element) return;
  let path;
  try {
    path = ReactEditor.findPath(editor, target.element);
  } catch (error) {
    // The element left the document while the badge was in the air.
    void logError(`[handleBadgeDrop] error: ${describeThrown(error)}`);
    return;
  }
  generateElementContentCommand(editor, badge.instruction, badge.preview_text, path, badge.node_type);
}
