// The exact texts of both languages, held apart from the tables in one
// fixture: the catalogue (system prompts, writing prompt, presets, badges,
// tool descriptions, service texts) and every row of the interface texts. A
// changed text fails here even when the builders and the tables still agree.
import { afterEach, describe, expect, it } from "vitest";
import i18n, { translationEn, translationKo } from "@/i18n";
import {
  CONTENT_BADGE_NAMES,
  WRITING_SYSTEM_PROMPT_EN,
  WRITING_SYSTEM_PROMPT_KO,
  getAgentSystemPrompt,
  getAgentTools,
  getContentBadgeTexts,
  getReviseTools,
  getRevisionSystemPrompt,
  getRewriteNodeSystemPrompt,
  getRewritePresets,
  getWritingSystemPrompt,
} from "@/ai/catalogue";
import golden from "./texts.golden.json";

type Language = "en" | "ko";
const LANGUAGES: Language[] = ["en", "ko"];
const TABLES = { en: translationEn, ko: translationKo };
const WRITING = { en: WRITING_SYSTEM_PROMPT_EN, ko: WRITING_SYSTEM_PROMPT_KO };
type Catalogue = (typeof golden.catalogue)["en"];

afterEach(async () => {
  await i18n.changeLanguage("en");
  localStorage.clear();
});

describe.each(LANGUAGES)("catalogue texts in %s", (language) => {
  const expected: Catalogue = golden.catalogue[language];

  it("the tables hold exactly the fixture's texts", () => {
    const table = TABLES[language];
    expect({
      system_prompts: table.system_prompts,
      writing_system_prompt: WRITING[language],
      prompts: table.prompts,
      content_badges: table.content_badges,
      function_callings: table.function_callings,
      services: { suggestions: table.services.suggestions, agent_service: table.services.agent_service },
    }).toEqual(expected);
  });

  it("the getters and builders hand out the fixture's texts", async () => {
    await i18n.changeLanguage(language);
    expect(getWritingSystemPrompt()).toBe(expected.writing_system_prompt);
    expect(getAgentSystemPrompt()).toBe(expected.system_prompts.agent);
    expect(getRevisionSystemPrompt()).toBe(expected.system_prompts.revision);
    expect(getRewriteNodeSystemPrompt()).toBe(expected.system_prompts.rewrite_node);

    const presets = Object.fromEntries(
      getRewritePresets().map((p) => [p.name, { label: p.label, instruction: p.instruction }]),
    );
    expect(presets).toEqual(expected.prompts);
    expect(Object.keys(presets)).toEqual(Object.keys(expected.prompts));

    const badges = Object.fromEntries(CONTENT_BADGE_NAMES.map((name) => [name, getContentBadgeTexts(name)]));
    expect(badges).toEqual(expected.content_badges);

    const descriptions: Record<string, Record<string, string>> = {};
    for (const tool of [...getReviseTools(), ...getAgentTools()]) {
      const entry: Record<string, string> = { function_description: tool.description };
      for (const [name, parameter] of Object.entries(tool.parameters.properties)) {
        entry[`${name}_description`] = parameter.description;
      }
      descriptions[tool.name] = entry;
    }
    // Every tool group but trigger_file_instruction, which no tool offers.
    const { trigger_file_instruction: unused, ...offered } = expected.function_callings;
    expect(unused).toBeDefined();
    expect(descriptions).toEqual(offered);

    expect(i18n.t("services.agent_service.trigger_file_instruction")).toBe(
      expected.services.agent_service.trigger_file_instruction,
    );
    expect(i18n.t("services.suggestions.too_many_requests")).toBe(expected.services.suggestions.too_many_requests);
  });
});

describe("interface texts", () => {
  const rows = Object.entries(golden.interface) as [string, { en: string; ko: string }][];

  it("the fixture holds the 93 rows of the interface tables", () => {
    expect(rows).toHaveLength(93);
  });

  it.each(LANGUAGES)("every row reads exactly as the fixture in %s", async (language) => {
    await i18n.changeLanguage(language);
    const seen = Object.fromEntries(rows.map(([key]) => [key, i18n.t(key)]));
    const expected = Object.fromEntries(rows.map(([key, texts]) => [key, texts[language]]));
    expect(seen).toEqual(expected);
  });
});
