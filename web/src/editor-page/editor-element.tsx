// Draws the document's elements. Every element is also a drop target for the
// content badges: while a badge hovers over it, a skeleton of the badge's
// element type shows inside it (the target is found by the badge tracker of
// badge-drop.ts, not by a registration per element).
import type { ReactNode } from "react";
import type { RenderElementProps } from "slate-react";
import { Skeleton } from "@/components/ui/skeleton";
import { Table, TableBody, TableCell, TableRow } from "@/components/ui/table";
import { typographyH1, typographyH2, typographyH3 } from "@/components/ui/typography";
import { otherElement, otherElementType, type DocumentElement, type ElementType } from "@/documents/types";
import { cn } from "@/lib/utils";
import { useBadgePreview } from "./badge-drop";

export function DropPreviewSkeleton({ nodeType }: { nodeType: ElementType }) {
  switch (nodeType) {
    case "h1":
      return (
        <h1 className={typographyH1} contentEditable={false}>
          <Skeleton className="h-8 w-[250px] mb-2" />
        </h1>
      );
    case "h2":
      return (
        <h2 className={typographyH2} contentEditable={false}>
          <Skeleton className="h-7 w-[200px] mb-2" />
        </h2>
      );
    case "h3":
      return (
        <h3 className={typographyH3} contentEditable={false}>
          <Skeleton className="h-6 w-[180px] mb-2" />
        </h3>
      );
    case "p":
      return (
        <p className="leading-7 [&:not(:first-child)]:mt-1 flex flex-col gap-2" contentEditable={false}>
          <Skeleton className="h-4 w-[95%]" />
          <Skeleton className="h-4 w-[95%]" />
          <Skeleton className="h-4 w-[80%]" />
        </p>
      );
    case "ol":
    case "ul":
      return (
        <ol className="list-decimal" contentEditable={false}>
          <li>
            <Skeleton className="h-4 w-[80%]" />
          </li>
          <li>
            <Skeleton className="h-4 w-[60%]" />
          </li>
          <li>
            <Skeleton className="h-4 w-[70%]" />
          </li>
        </ol>
      );
    case "h4":
    case "h5":
    case "li":
    case "table":
    case "tr":
    case "td":
    case "table-separator":
    case "container":
      return <LineSkeleton />;
    default:
      otherElementType(nodeType);
      return <LineSkeleton />;
  }
}

function LineSkeleton() {
  return (
    <p className="leading-7" contentEditable={false}>
      <Skeleton className="h-4 w-full" />
    </p>
  );
}

// The classes of each element type, without and with the expiry mark, joined
// once here rather than on every drawing of every element.
const classesOf = (base: string) => [cn(base), cn(base, "expires_in")] as const;
export const ELEMENT_CLASSES = {
  h1: classesOf(typographyH1),
  h2: classesOf(typographyH2),
  h3: classesOf(typographyH3),
  p: classesOf("leading-7 [&:not(:first-child)]:mt-1"),
  ol: classesOf("list-decimal my-4"),
  ul: classesOf("list-disc my-4"),
  li: classesOf("ml-4"),
  table: classesOf("my-4"),
  "table-separator": classesOf("border-t border-gray-300 my-2"),
} as const;

export function EditorElement({ attributes, children, element }: RenderElementProps) {
  const node = element as DocumentElement;
  const previewType = useBadgePreview(node);
  const preview: ReactNode = previewType ? <DropPreviewSkeleton nodeType={previewType} /> : null;
  const expiring = node.expires_in ? "expires_in" : undefined;
  const mark = expiring ? 1 : 0;
  const own = { ...attributes, "data-uuid": node.uuid };
  const content = (
    <>
      {children}
      {preview}
    </>
  );

  switch (node.type) {
    case "h1":
      return (
        <h1 {...own} className={ELEMENT_CLASSES.h1[mark]}>
          {content}
        </h1>
      );
    case "h2":
      return (
        <h2 {...own} className={ELEMENT_CLASSES.h2[mark]}>
          {content}
        </h2>
      );
    case "h3":
      return (
        <h3 {...own} className={ELEMENT_CLASSES.h3[mark]}>
          {content}
        </h3>
      );
    case "p":
      return (
        <p {...own} className={ELEMENT_CLASSES.p[mark]}>
          {content}
        </p>
      );
    case "ol":
      return (
        <ol {...own} className={ELEMENT_CLASSES.ol[mark]}>
          {content}
        </ol>
      );
    case "ul":
      return (
        <ul {...own} className={ELEMENT_CLASSES.ul[mark]}>
          {content}
        </ul>
      );
    case "li":
      return (
        <li {...own} className={ELEMENT_CLASSES.li[mark]}>
          {content}
        </li>
      );
    case "table":
      return (
        <Table {...own} className={ELEMENT_CLASSES.table[mark]}>
          <TableBody>{content}</TableBody>
        </Table>
      );
    case "tr":
      return (
        <TableRow {...own} className={expiring}>
          {content}
        </TableRow>
      );
    case "td":
      return (
        <TableCell {...own} className={expiring}>
          {content}
        </TableCell>
      );
    case "table-separator":
      // The framework still needs the element's text in the page; it is hidden.
      return (
        <div {...own} className={ELEMENT_CLASSES["table-separator"][mark]}>
          <span className="hidden">{children}</span>
        </div>
      );
    case "h4":
    case "h5":
    case "container":
      return <div {...attributes}>{content}</div>;
    default:
      // An element of a type the model does not know.
      otherElement(node);
      return <div {...attributes}>{content}</div>;
  }
}
