// The writing surface of one document: toolbar, editable, badge bar,
// selection prompt and the AI loading panel, in this order.
import type { KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { NodeEntry } from "slate";
import { Editable, Slate, useSlateSelector } from "slate-react";
import type { DocumentEditor, DocumentNode } from "@/documents/types";
import { CommandButtons } from "./command-buttons";
import { ContentBadgeBar } from "./content-badges";
import type { DecorationRange } from "./decorations";
import { EditorElement } from "./editor-element";
import { EditorLeaf } from "./editor-leaf";
import { SelectionInput } from "./selection-input";

export interface ZorviEditorComponentProps {
  editor: DocumentEditor;
  initial_value: DocumentNode[];
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  onKeyUp: (event: KeyboardEvent<HTMLDivElement>) => void;
  decorateCallback: (entry: NodeEntry) => DecorationRange[];
}

/** The badge bar, while the document has more than two top-level blocks. */
function BadgeBarWhenLong() {
  const long = useSlateSelector((editor) => editor.children.length > 2);
  return long ? <ContentBadgeBar /> : null;
}

export function ZorviEditorComponent({ editor, initial_value, onKeyDown, onKeyUp, decorateCallback }: ZorviEditorComponentProps) {
  const { t } = useTranslation();
  return (
    <Slate key={editor.file_path} editor={editor} initialValue={initial_value as DocumentEditor["children"]}>
      <div>
        {/* The command menu mounts here, before the toolbar. */}
        <CommandButtons editor={editor} />
      </div>
      <Editable
        data-testid="editable"
        className="editable"
        placeholder={t("components.zorvi_editor.component.placeholder")}
        renderElement={EditorElement}
        renderLeaf={EditorLeaf}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        decorate={decorateCallback}
      />
      <BadgeBarWhenLong />
      <SelectionInput editor={editor} />
      {/* The AI loading panel mounts here, last. */}
    </Slate>
  );
}
