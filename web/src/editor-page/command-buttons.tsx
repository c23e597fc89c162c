// The floating formatting toolbar: seven toggles whose pressed state follows
// the selection, a separator and the thread-mode button. A control never
// keeps the focus: a pointer press leaves it in the text, and a control
// reached with the keyboard hands it back to the text once it has acted, so
// the next keys typed go into the document.
import type { TFunction } from "i18next";
import { Bold, Italic, List, ListOrdered } from "lucide-react";
import { memo, useMemo, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ReactEditor, useSlateSelector } from "slate-react";
import { Button } from "@/components/ui/button";
import { Toggle } from "@/components/ui/toggle";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import type { DocumentEditor } from "@/documents/types";
import {
  isElementActive,
  isMarkActive,
  toggleBold,
  toggleHeadingOne,
  toggleHeadingThree,
  toggleHeadingTwo,
  toggleItalic,
  toggleOrderedList,
  toggleUnorderedList,
} from "@/editor/operations";
import { cn } from "@/lib/utils";
import { useNormalizerStore } from "@/stores/normalizer";
import { toggleNormalizerCommand } from "./ai-commands";

export interface CommandButtonsViewProps {
  t: TFunction;
  editor: DocumentEditor;
  isThreadActive: boolean;
  onHeadingOneClick: () => void;
  onHeadingTwoClick: () => void;
  onHeadingThreeClick: () => void;
  onUnorderedListClick: () => void;
  onOrderedListClick: () => void;
  onBoldClick: () => void;
  onItalicClick: () => void;
  onThreadClick: () => void;
  isElementActive: (editor: DocumentEditor, type: string) => boolean;
  isMarkActive: (editor: DocumentEditor, mark: string) => boolean;
}

function WithTooltip({ tip, children, className }: { tip: string; children: ReactNode; className?: string }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent className={className}>{tip}</TooltipContent>
    </Tooltip>
  );
}

/** A press on a control does not take the focus (and with it the caret) from the text. */
const keepFocusInText = (event: MouseEvent) => event.preventDefault();

function CommandButtonsViewBase(props: CommandButtonsViewProps) {
  const { t, editor } = props;
  const toggles: Array<{ id: string; key: string; pressed: boolean; onClick: () => void; content: ReactNode }> = [
    {
      id: "h1-button",
      key: "h1_button",
      pressed: props.isElementActive(editor, "h1"),
      onClick: props.onHeadingOneClick,
      content: "H1",
    },
    {
      id: "h2-button",
      key: "h2_button",
      pressed: props.isElementActive(editor, "h2"),
      onClick: props.onHeadingTwoClick,
      content: "H2",
    },
    {
      id: "h3-button",
      key: "h3_button",
      pressed: props.isElementActive(editor, "h3"),
      onClick: props.onHeadingThreeClick,
      content: "H3",
    },
    {
      id: "unordered-list-button",
      key: "unordered_list_button",
      pressed: props.isElementActive(editor, "ul"),
      onClick: props.onUnorderedListClick,
      content: <List />,
    },
    {
      id: "ordered-list-button",
      key: "ordered_list_button",
      pressed: props.isElementActive(editor, "ol"),
      onClick: props.onOrderedListClick,
      content: <ListOrdered />,
    },
    {
      id: "bold-button",
      key: "bold_button",
      pressed: props.isMarkActive(editor, "bold"),
      onClick: props.onBoldClick,
      content: <Bold />,
    },
    {
      id: "italic-button",
      key: "italic_button",
      pressed: props.isMarkActive(editor, "italic"),
      onClick: props.onItalicClick,
      content: <Italic />,
    },
  ];
  return (
    <div className="command-buttons" data-testid="command-buttons">
      {toggles.map(({ id, key, pressed, onClick, content }) => (
        <WithTooltip key={id} tip={t(`components.command_buttons.${key}.tooltip`)}>
          {/* The pressed state follows the document; a click only runs the action. */}
          {/* data-state given here too, or the tooltip's own state would stand in its place. */}
          <Toggle
            data-testid={id}
            data-state={pressed ? "on" : "off"}
            size="sm"
            className="bg-white"
            pressed={pressed}
            onMouseDown={keepFocusInText}
            onPressedChange={() => onClick()}
          >
            {content}
          </Toggle>
        </WithTooltip>
      ))}
      <div className="command-buttons-separator" />
      <WithTooltip tip={t("components.command_buttons.thread_button.tooltip")} className="max-w-[200px]">
        <Button
          data-testid="thread-normalizer-button"
          variant="secondary"
          size="sm"
          className={cn("thread-button", props.isThreadActive && "selected")}
          onMouseDown={keepFocusInText}
          onClick={() => props.onThreadClick()}
        >
          {t("components.command_buttons.thread_button.content")}
        </Button>
      </WithTooltip>
    </div>
  );
}

/** Drawn again only when a pressed state, the thread mode or the language changes. */
export const CommandButtonsView = memo(CommandButtonsViewBase);

const PRESSED_TESTS: Array<[(editor: DocumentEditor, name: string) => boolean, string]> = [
  [isElementActive, "h1"],
  [isElementActive, "h2"],
  [isElementActive, "h3"],
  [isElementActive, "ul"],
  [isElementActive, "ol"],
  [isMarkActive, "bold"],
  [isMarkActive, "italic"],
];

function focusText(editor: DocumentEditor): void {
  try {
    ReactEditor.focus(editor);
  } catch {
    // The editable is not on the page (an editor that no view shows): nothing to focus.
  }
}

export function CommandButtons({ editor }: { editor: DocumentEditor }) {
  const { t } = useTranslation();
  // Read on every change and selection move; the view draws again when one of them differs.
  const pressed = useSlateSelector((e) =>
    PRESSED_TESTS.map(([test, name]) => (test(e as DocumentEditor, name) ? "1" : "0")).join(""),
  );
  const isActive = useMemo(() => {
    const states = new Map(PRESSED_TESTS.map(([, name], i) => [name, pressed[i] === "1"]));
    return (_editor: DocumentEditor, name: string) => states.get(name) ?? false;
  }, [pressed]);
  const actions = useMemo(() => {
    // The action, then the focus back in the text, with the caret where it was or where the action put it.
    const run = (action: (editor: DocumentEditor) => void) => () => {
      action(editor);
      focusText(editor);
    };
    return {
      onHeadingOneClick: run(toggleHeadingOne),
      onHeadingTwoClick: run(toggleHeadingTwo),
      onHeadingThreeClick: run(toggleHeadingThree),
      onUnorderedListClick: run(toggleUnorderedList),
      onOrderedListClick: run(toggleOrderedList),
      onBoldClick: run(toggleBold),
      onItalicClick: run(toggleItalic),
      onThreadClick: run((e) => toggleNormalizerCommand(e, "thread")),
    };
  }, [editor]);
  const isThreadActive = useNormalizerStore((s) => s.active_normalizer === "thread");
  return (
    <CommandButtonsView
      t={t}
      editor={editor}
      isThreadActive={isThreadActive}
      {...actions}
      isElementActive={isActive}
      isMarkActive={isActive}
    />
  );
}
