// The selection prompt: shown while a selection of this document is stored;
// Enter rewrites the stored selection, or the whole document when all of it
// is selected, by the typed instruction.
import type { TFunction } from "i18next";
import { useState, type ChangeEvent, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { Input } from "@/components/ui/input";
import { isWholeDocumentSelected } from "@/documents/nodes";
import type { DocumentEditor } from "@/documents/types";
import { cn } from "@/lib/utils";
import { useSelectionStore } from "@/stores/selection";
import { replaceContentCommand, replaceSelectedContentCommand } from "./ai-commands";
import { isComposing } from "./shortcuts";

export interface SelectionInputViewProps {
  t: TFunction;
  show_prompt_input: boolean;
  onInputChange: (event: ChangeEvent<HTMLInputElement>) => void;
  onInputKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  prompt: string;
}

export function SelectionInputView({
  t,
  show_prompt_input,
  onInputChange,
  onInputKeyDown,
  prompt,
}: SelectionInputViewProps) {
  return (
    <div data-testid="selection-input" className={cn("selection-input-container", show_prompt_input && "active")}>
      <Input
        className="bg-white min-w-[300px] border-blue-400 focus-visible:ring-blue-500/40 shadow-lg"
        placeholder={t("components.selection_input.placeholder")}
        value={prompt}
        onChange={onInputChange}
        onKeyDown={onInputKeyDown}
      />
    </div>
  );
}

export function SelectionInput({ editor }: { editor: DocumentEditor }) {
  const { t } = useTranslation();
  const [prompt, setPrompt] = useState("");
  const show_prompt_input = useSelectionStore((s) => s.hasSelection(editor.file_path));

  const onInputKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    // The Enter that ends an input method's composition is the method's.
    if (isComposing(event.nativeEvent)) return;
    const { anchor, focus } = useSelectionStore.getState();
    if (!anchor || !focus) return;
    if (isWholeDocumentSelected(editor)) replaceContentCommand(editor, prompt);
    else replaceSelectedContentCommand(editor, anchor, focus, prompt);
    setPrompt("");
  };

  return (
    <SelectionInputView
      t={t}
      show_prompt_input={show_prompt_input}
      onInputChange={(event) => setPrompt(event.target.value)}
      onInputKeyDown={onInputKeyDown}
      prompt={prompt}
    />
  );
}
