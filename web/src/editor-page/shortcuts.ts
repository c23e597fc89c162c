// The editor's keyboard shortcuts: a table of hotkeys and actions, and one
// debounced dispatcher per editor that runs the last action asked for 600 ms
// after the last shortcut key press, or at once when a key that changes the
// text comes first, so the action applies to what is typed next.
import { isHotkey } from "is-hotkey";
import type { KeyboardEvent } from "react";
import { ReactEditor } from "slate-react";
import { toast } from "sonner";
import i18n from "@/i18n";
import type { DocumentEditor } from "@/documents/types";
import {
  clearFormatting,
  toggleBold,
  toggleHeadingOne,
  toggleHeadingThree,
  toggleHeadingTwo,
  toggleItalic,
  toggleOrderedList,
  toggleUnorderedList,
} from "@/editor/operations";
import { logError } from "@/lib/log";
import {
  insertContentBombsCommand,
  insertContentCommand,
  reviseContentCommand,
  rewriteCurrentTextNodeCommand,
} from "./ai-commands";

export type ShortcutAction =
  | "toggle_bold"
  | "toggle_italic"
  | "insert_content"
  | "insert_content_bombs"
  | "clear_formatting"
  | "rewrite_current_text_node"
  | "revise_content"
  | "toggle_heading_one"
  | "toggle_heading_two"
  | "toggle_heading_three"
  | "toggle_unordered_list"
  | "toggle_ordered_list";

/** Hotkey to action, in the order the key handler tries them. */
export const SHORTCUTS: ReadonlyMap<string, ShortcutAction> = new Map<string, ShortcutAction>([
  ["mod+b", "toggle_bold"],
  ["mod+i", "toggle_italic"],
  ["mod+m", "insert_content"],
  ["mod+k", "insert_content_bombs"],
  ["shift+tab", "clear_formatting"],
  ["mod+r", "rewrite_current_text_node"],
  ["mod+shift+r", "revise_content"],
  ["mod+1", "toggle_heading_one"],
  ["mod+2", "toggle_heading_two"],
  ["mod+3", "toggle_heading_three"],
  ["mod+7", "toggle_unordered_list"],
  ["mod+8", "toggle_ordered_list"],
]);

export const SHORTCUT_DEBOUNCE_MS = 600;

// Looked up when the action runs, so an AI action that lands later is the one called.
const OPERATIONS: Record<ShortcutAction, (editor: DocumentEditor) => void> = {
  toggle_bold: (editor) => toggleBold(editor),
  toggle_italic: (editor) => toggleItalic(editor),
  insert_content: (editor) => insertContentCommand(editor),
  insert_content_bombs: (editor) => insertContentBombsCommand(editor),
  clear_formatting: (editor) => clearFormatting(editor),
  rewrite_current_text_node: (editor) => rewriteCurrentTextNodeCommand(editor),
  revise_content: (editor) => reviseContentCommand(editor),
  toggle_heading_one: (editor) => toggleHeadingOne(editor),
  toggle_heading_two: (editor) => toggleHeadingTwo(editor),
  toggle_heading_three: (editor) => toggleHeadingThree(editor),
  toggle_unordered_list: (editor) => toggleUnorderedList(editor),
  toggle_ordered_list: (editor) => toggleOrderedList(editor),
};

// Matched by key code: "1" is the main-row digit, not the number pad's.
const MATCHERS = [...SHORTCUTS].map(([hotkey, action]) => ({ match: isHotkey(hotkey), action }));

/** The action of the first hotkey that the event matches exactly, or null. */
export function matchShortcut(event: globalThis.KeyboardEvent): ShortcutAction | null {
  for (const { match, action } of MATCHERS) if (match(event)) return action;
  return null;
}

/** An error object serialises to "{}"; its name and message are what the log needs. */
export function describeThrown(value: unknown): string {
  if (value instanceof Error) return JSON.stringify({ name: value.name, message: value.message });
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export function reportShortcutFailure(value: unknown): void {
  void logError(`[shortcut] error: ${describeThrown(value)}`);
  if (value instanceof Error) toast.error(i18n.t(value.message));
  else toast.error(i18n.t("components.zorvi_editor.index.something_went_wrong"));
}

export function runShortcutAction(editor: DocumentEditor, action: ShortcutAction): void {
  try {
    OPERATIONS[action](editor);
  } catch (error) {
    reportShortcutFailure(error);
  }
}

export interface ShortcutDispatcher {
  (action: ShortcutAction): void;
  /** Runs the waiting action now, if there is one. */
  flush: () => void;
  cancel: () => void;
}

// Input that writes into the document: typing, Enter, deletions and the text
// an input method commits. The composition's own interim text is not among
// them: the action waits for the composition's end.
const TEXT_INPUT = /^(insert(?!CompositionText)|delete(?!CompositionText))/;

/** Whether the event's target lies in the editor's editable. */
function inEditable(editor: DocumentEditor, target: EventTarget | null): boolean {
  try {
    return target instanceof Node && ReactEditor.hasDOMNode(editor, target, { editable: true });
  } catch {
    return false;
  }
}

/**
 * One waiting action at most; each call restarts the wait with its own
 * action. While an action waits, text input reaching the editable (a typed
 * character, Enter, a deletion, the end of a composition) runs it first.
 */
export function createShortcutDispatcher(editor: DocumentEditor): ShortcutDispatcher {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: ShortcutAction | null = null;
  const onInput = (event: Event) => {
    const type = event instanceof InputEvent ? event.inputType : "";
    if ((event.type === "compositionend" || TEXT_INPUT.test(type)) && inEditable(editor, event.target)) {
      dispatch.flush();
    }
  };
  // Capture on the window: heard before the editable's own handlers act.
  const listen = (on: boolean) => {
    if (typeof window === "undefined") return;
    for (const name of ["beforeinput", "compositionend"]) {
      if (on) window.addEventListener(name, onInput, true);
      else window.removeEventListener(name, onInput, true);
    }
  };
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    if (waiting !== null) listen(false);
    timer = null;
    waiting = null;
  };
  const dispatch = ((action: ShortcutAction) => {
    if (waiting === null) listen(true);
    if (timer !== null) clearTimeout(timer);
    waiting = action;
    timer = setTimeout(() => dispatch.flush(), SHORTCUT_DEBOUNCE_MS);
  }) as ShortcutDispatcher;
  dispatch.flush = () => {
    const action = waiting;
    stop();
    if (action !== null) runShortcutAction(editor, action);
  };
  dispatch.cancel = stop;
  return dispatch;
}

/** True while an input method (Korean, for one) is composing: its keys are the method's. */
export function isComposing(event: globalThis.KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

const TEXT_KEYS: readonly string[] = ["Enter", "Backspace", "Delete", "Tab"];

/**
 * Whether the key writes into the document: a character typed without Ctrl or
 * Cmd, or Enter, Backspace, Delete or Tab with any modifiers. Modifier keys
 * alone, arrows and other chords do not.
 */
export function changesText(event: globalThis.KeyboardEvent): boolean {
  if (TEXT_KEYS.includes(event.key)) return true;
  return [...event.key].length === 1 && !event.ctrlKey && !event.metaKey;
}

/**
 * The editable's key-down handler: shortcut keys go to the dispatcher, others
 * to the framework; a key that changes the text first runs the waiting action.
 */
export function makeShortcutKeyDown(dispatch: ShortcutDispatcher) {
  return (event: KeyboardEvent<HTMLDivElement>) => {
    const native = event.nativeEvent;
    if (isComposing(native)) return;
    const action = matchShortcut(native);
    if (action === null) {
      if (changesText(native)) dispatch.flush();
      return;
    }
    event.preventDefault();
    dispatch(action);
  };
}
