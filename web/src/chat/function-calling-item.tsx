// The card of one function call in the chat: what the call would do, from
// the arguments held at the moment, and a spinner while they are still
// streaming. A click runs the tool once its arguments are there, again on
// every click.
import type { MouseEvent } from "react";
import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { TOOL_NAMES } from "@/ai/catalogue";
import { executeFunctionCall } from "@/ai/function-calls";
import { isFunctionCall, useMessageHistoryStore, type FunctionCallItem } from "@/ai/message-history";
import { isPlainObject, toolArgumentsProblem } from "@/ai/tool-arguments";
import { reportToolFailure } from "./chat-failures";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/**
 * The card's text for the call. While the call is loading its arguments are
 * not there yet: missing ones leave the text empty or without the name. Once
 * done, arguments the tool cannot use make a text saying it cannot be run.
 */
export function getCardDescription(t: TFunction, function_name: string, given: unknown, loading = false): string {
  if (!loading && toolArgumentsProblem(function_name, given) !== null) {
    return t("components.function_calling_item.invalid_arguments");
  }
  const args = isPlainObject(given) ? given : {};
  switch (function_name) {
    case TOOL_NAMES.replaceText:
      return text(args.comment);
    case TOOL_NAMES.addQuestion:
      return text(args.question);
    case TOOL_NAMES.addContent:
      return text(args.content);
    case TOOL_NAMES.listFileTree:
      return t("components.function_calling_item.list_file_tree");
    case TOOL_NAMES.createFile:
      return t("components.function_calling_item.create_file", { file_name: text(args.file_name) });
    case TOOL_NAMES.readFile:
      return t("components.function_calling_item.read_file", { file_path: text(args.file_path) });
    default:
      return "Unknown function";
  }
}

export interface FunctionCallingItemViewProps {
  onContainerClick: (event: MouseEvent<HTMLDivElement>) => void;
  card_description: string;
  loading: boolean;
}

export function FunctionCallingItemView({ onContainerClick, card_description, loading }: FunctionCallingItemViewProps) {
  return (
    <div className="flex flex-col items-end gap-1" data-testid="function-calling-item">
      <div
        role="button"
        tabIndex={0}
        data-testid="function-calling-card"
        className="max-w-[75%] cursor-pointer rounded-lg border border-transparent bg-muted px-3 py-2 text-right text-sm break-words hover:border-blue-500"
        onClick={onContainerClick}
      >
        {card_description}
      </div>
      {loading && (
        <LoaderCircle data-testid="function-calling-spinner" className="size-4 animate-spin text-muted-foreground" />
      )}
    </div>
  );
}

export interface FunctionCallingItemProps {
  function_id: string;
  function_name: string;
  /** As the service sent them: of any shape. */
  function_arguments: unknown;
  loading: boolean;
}

export function FunctionCallingItem({
  function_id,
  function_name,
  function_arguments,
  loading,
}: FunctionCallingItemProps) {
  const { t } = useTranslation();
  const onContainerClick = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    // The call as the history holds it now, which the page may not show yet.
    // One still loading has no arguments to run with yet; its output would
    // reach the agent without the call it answers.
    const held = useMessageHistoryStore
      .getState()
      .messages.find((item) => isFunctionCall(item) && item.call_id === function_id) as FunctionCallItem | undefined;
    if (held ? held.loading : loading) return;
    executeFunctionCall(function_name, held ? held.arguments : function_arguments, function_id).catch(
      (failure: unknown) => reportToolFailure(function_name, failure),
    );
  };
  return (
    <FunctionCallingItemView
      onContainerClick={onContainerClick}
      card_description={getCardDescription(t, function_name, function_arguments, loading)}
      loading={loading}
    />
  );
}
