// Texts of the content badges under "content_badges.<name>": the label shown
// on the badge bar, and the instruction and preview text handed to the
// element content request.
import i18n from "@/i18n";

export const CONTENT_BADGE_NAMES = ["h1_hooking", "h1_question", "paragraph_short"] as const;

export type ContentBadgeName = (typeof CONTENT_BADGE_NAMES)[number];

export interface ContentBadgeTexts {
  label: string;
  instruction: string;
  preview_text: string;
}

export function contentBadgeKey(name: ContentBadgeName, entry: keyof ContentBadgeTexts): string {
  return `content_badges.${name}.${entry}`;
}

/** The badge's three texts in the current interface language. */
export function getContentBadgeTexts(name: ContentBadgeName): ContentBadgeTexts {
  return {
    label: i18n.t(contentBadgeKey(name, "label")),
    instruction: i18n.t(contentBadgeKey(name, "instruction")),
    preview_text: i18n.t(contentBadgeKey(name, "preview_text")),
  };
}
