// The 35 rewrite presets of the command menu, in menu order. Each has a label
// (shown) and an instruction (sent) under "prompts.<name>".
import i18n from "@/i18n";

export const REWRITE_PRESET_NAMES = [
  "rewrite_naturally",
  "write_essay",
  "email_professional",
  "email_casual",
  "email_short",
  "vacation_email_short",
  "vacation_email_detailed",
  "slack_concise",
  "slack_detailed",
  "slack_announcement",
  "resume_format",
  "cover_letter",
  "meeting_agenda",
  "meeting_minutes",
  "project_proposal",
  "executive_summary",
  "linkedin_post",
  "twitter_thread",
  "instagram_caption",
  "sales_pitch",
  "product_description",
  "press_release",
  "newsletter",
  "documentation",
  "tutorial_guide",
  "bug_report",
  "readme_file",
  "blog_post",
  "story_narrative",
  "poem_format",
  "research_abstract",
  "study_notes",
  "formal_letter",
  "thank_you_note",
  "apology_letter",
] as const;

export type RewritePresetName = (typeof REWRITE_PRESET_NAMES)[number];

export interface RewritePreset {
  name: RewritePresetName;
  label_key: string;
  instruction_key: string;
  label: string;
  instruction: string;
}

/** One preset with its keys and its texts in the current interface language. */
export function getRewritePreset(name: RewritePresetName): RewritePreset {
  const label_key = `prompts.${name}.label`;
  const instruction_key = `prompts.${name}.instruction`;
  return {
    name,
    label_key,
    instruction_key,
    label: i18n.t(label_key),
    instruction: i18n.t(instruction_key),
  };
}

/** All presets, in menu order, in the current interface language. */
export function getRewritePresets(): RewritePreset[] {
  return REWRITE_PRESET_NAMES.map(getRewritePreset);
}
