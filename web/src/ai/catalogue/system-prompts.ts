// System prompts of the AI requests. Every getter reads the interface
// language at the moment it is called, so a language switch takes effect with
// the next request.
import i18n from "@/i18n";
import { WRITING_SYSTEM_PROMPT_EN, WRITING_SYSTEM_PROMPT_KO } from "./writing-prompts";

/** The current interface language ("en" or "ko"). */
export function getUiLanguage(): string {
  return i18n.language;
}

/** The built-in writing prompt: English only when the language is exactly "en". */
export function getWritingSystemPrompt(): string {
  return getUiLanguage() === "en" ? WRITING_SYSTEM_PROMPT_EN : WRITING_SYSTEM_PROMPT_KO;
}

/** The mask prompt with `maskedText` in place of its {{selected_text}}, inserted as given. */
export function getMaskSystemPrompt(maskedText: string): string {
  return i18n.t("system_prompts.mask", { selected_text: maskedText });
}

export function getRewriteNodeSystemPrompt(): string {
  return i18n.t("system_prompts.rewrite_node");
}

export function getRevisionSystemPrompt(): string {
  return i18n.t("system_prompts.revision");
}

export function getAgentSystemPrompt(): string {
  return i18n.t("system_prompts.agent");
}
