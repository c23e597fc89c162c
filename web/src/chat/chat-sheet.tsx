// The agent chat in a sheet on the right of the window, on every page of the
// layout. Ctrl+L (Cmd+L) anywhere opens it; it closes as the sheet does.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Sheet, SheetContent, SheetTitle } from "@/components/ui/sheet";
import { ChatHistory } from "./chat-history";

/** Ctrl+L or Cmd+L with the lower-case key: Shift or Caps Lock give "L" and do not count. */
export function isOpenChatKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): boolean {
  return event.key === "l" && (event.ctrlKey || event.metaKey);
}

export function ChatSheet() {
  const { t } = useTranslation();
  const [is_open, setIsOpen] = useState(false);
  const content = useRef<HTMLDivElement>(null);
  // The chat opens ready to type: the focus goes to the message field, never
  // to a button that a typed Space or Enter would press.
  const focusMessageField = () => {
    content.current?.querySelector<HTMLTextAreaElement>('[data-testid="chat-input"]')?.focus();
  };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isOpenChatKey(event)) return;
      event.preventDefault();
      setIsOpen(true);
      // Already open: the keys go to the message field again.
      focusMessageField();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);
  return (
    <Sheet open={is_open} onOpenChange={setIsOpen}>
      <SheetContent
        ref={content}
        side="right"
        data-testid="chat-sheet"
        aria-describedby={undefined}
        className="bg-background p-4"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          focusMessageField();
        }}
      >
        <SheetTitle className="sr-only">{t("components.chat_history.title")}</SheetTitle>
        <div className="flex h-full min-h-0 flex-col pt-2">
          <ChatHistory />
        </div>
      </SheetContent>
    </Sheet>
  );
}
