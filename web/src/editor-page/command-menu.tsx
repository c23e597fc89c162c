// The editor page's command palette: Ctrl/Cmd+P opens it; it copies the
// document as Markdown, rewrites the whole document by one of the rewrite
// presets, and Ctrl/Cmd+Enter sends the typed line to the agent chat.
import { useEffect, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { toast } from "sonner";
import { REWRITE_PRESET_NAMES } from "@/ai/catalogue";
import { sendAgentMessage } from "@/ai/agent-service";
import { MessageRole } from "@/ai/message-history";
import { copyAsMarkdown } from "@/ai/text-commands";
import { reportAgentFailure } from "@/chat/chat-failures";
import {
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import type { DocumentEditor } from "@/documents/types";
import { logError } from "@/lib/log";
import { replaceContentCommand } from "./ai-commands";

export interface PromptTemplate {
  label_key: string;
  instruction_key: string;
}

export const PROMPT_TEMPLATES: readonly PromptTemplate[] = REWRITE_PRESET_NAMES.map((name) => ({
  label_key: `prompts.${name}.label`,
  instruction_key: `prompts.${name}.instruction`,
}));

/** Ctrl+P or Cmd+P with the lower-case key: Shift or Caps Lock give "P" and do not count. */
export function isOpenMenuKey(event: Pick<globalThis.KeyboardEvent, "key" | "ctrlKey" | "metaKey">): boolean {
  return event.key === "p" && (event.ctrlKey || event.metaKey);
}

export interface CommandMenuViewProps {
  t: TFunction;
  onInputKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  input_value: string;
  setInputValue: (value: string) => void;
  copyAsMarkdownCallback: () => void;
  is_open: boolean;
  setIsOpen: (open: boolean) => void;
  onPromptClick: (instruction: string) => void;
}

export function CommandMenuView({
  t,
  onInputKeyDown,
  input_value,
  setInputValue,
  copyAsMarkdownCallback,
  is_open,
  setIsOpen,
  onPromptClick,
}: CommandMenuViewProps) {
  return (
    <CommandDialog open={is_open} onOpenChange={setIsOpen}>
      <CommandInput
        value={input_value}
        placeholder={t("components.command_menu.placeholder")}
        onKeyDown={onInputKeyDown}
        onValueChange={setInputValue}
      />
      <CommandList data-testid="command-menu-list">
        <CommandEmpty>{t("components.command_menu.no_results")}</CommandEmpty>
        <CommandGroup heading={t("components.command_menu.suggestions")}>
          <CommandItem data-testid="copy-markdown-button" onSelect={copyAsMarkdownCallback}>
            {t("components.command_menu.copy_markdown")}
          </CommandItem>
        </CommandGroup>
        <CommandGroup heading={t("components.command_menu.rewrite")}>
          {PROMPT_TEMPLATES.map(({ label_key, instruction_key }) => (
            <CommandItem
              key={label_key}
              data-testid={label_key}
              // The palette filters by the text shown.
              value={t(label_key)}
              onSelect={() => onPromptClick(t(instruction_key))}
            >
              {t(label_key)}
            </CommandItem>
          ))}
        </CommandGroup>
      </CommandList>
    </CommandDialog>
  );
}

export function CommandMenu({ editor }: { editor: DocumentEditor }) {
  const { t } = useTranslation();
  const [is_open, setIsOpen] = useState(false);
  const [input_value, setInputValue] = useState("");

  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (!isOpenMenuKey(event)) return;
      event.preventDefault();
      setIsOpen(true);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const copyAsMarkdownCallback = () => {
    setIsOpen(false);
    // The toast tells what happened to the clipboard, so it waits for the write.
    copyAsMarkdown(editor).then(
      () => toast.success(t("components.command_menu.copied_to_clipboard")),
      (failure: unknown) => {
        void logError(`[copyAsMarkdown] error: ${String(failure)}`);
        toast.error(t("components.command_menu.copy_failed"));
      },
    );
  };

  const onPromptClick = (instruction: string) => {
    replaceContentCommand(editor, instruction);
    setIsOpen(false);
  };

  const onInputKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
    // An Enter that ends an IME composition (Korean) is the composition's.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    const content = event.currentTarget.value;
    setInputValue("");
    setIsOpen(false);
    sendAgentMessage({ content, role: MessageRole.USER }).catch(reportAgentFailure);
  };

  return (
    <CommandMenuView
      t={t}
      onInputKeyDown={onInputKeyDown}
      input_value={input_value}
      setInputValue={setInputValue}
      copyAsMarkdownCallback={copyAsMarkdownCallback}
      is_open={is_open}
      setIsOpen={setIsOpen}
      onPromptClick={onPromptClick}
    />
  );
}
