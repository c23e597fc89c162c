import { afterEach, describe, expect, it } from "vitest";
import i18n, { translationEn, translationKo } from "@/i18n";
import {
  CONTENT_BADGE_NAMES,
  REWRITE_PRESET_NAMES,
  WRITING_SYSTEM_PROMPT_EN,
  WRITING_SYSTEM_PROMPT_KO,
  getAgentSystemPrompt,
  getAgentTools,
  getContentBadgeTexts,
  getMaskSystemPrompt,
  getReviseTools,
  getRevisionSystemPrompt,
  getRewriteNodeSystemPrompt,
  getRewritePresets,
  getUiLanguage,
  getWritingSystemPrompt,
  type ToolSchema,
} from "@/ai/catalogue";

const TABLES = { en: translationEn, ko: translationKo } as const;
const LANGUAGES = ["en", "ko"] as const;

afterEach(async () => {
  await i18n.changeLanguage("en");
  localStorage.clear();
});

describe("system prompts", () => {
  it.each([
    { language: "en", prompt: WRITING_SYSTEM_PROMPT_EN },
    { language: "ko", prompt: WRITING_SYSTEM_PROMPT_KO },
    { language: "en-US", prompt: WRITING_SYSTEM_PROMPT_KO },
    { language: "fr", prompt: WRITING_SYSTEM_PROMPT_KO },
  ])("the writing prompt for $language", async ({ language, prompt }) => {
    await i18n.changeLanguage(language);
    expect(getUiLanguage()).toBe(language);
    expect(getWritingSystemPrompt()).toBe(prompt);
  });

  it("the Korean writing prompt starts with a line break", () => {
    expect(WRITING_SYSTEM_PROMPT_KO.startsWith("\n")).toBe(true);
    expect(WRITING_SYSTEM_PROMPT_EN).toContain("```md...```");
    expect(WRITING_SYSTEM_PROMPT_KO).toContain("```md...```");
  });

  it.each([
    { getter: getAgentSystemPrompt, key: "agent" },
    { getter: getRevisionSystemPrompt, key: "revision" },
    { getter: getRewriteNodeSystemPrompt, key: "rewrite_node" },
  ] as const)("$key follows the language of the moment it is called", async ({ getter, key }) => {
    const seen: string[] = [];
    for (const language of [...LANGUAGES, "en"]) {
      await i18n.changeLanguage(language);
      seen.push(getter());
      expect(getter()).toBe(TABLES[language as "en" | "ko"].system_prompts[key]);
    }
    expect(seen[0]).not.toBe(seen[1]);
    expect(seen[2]).toBe(seen[0]);
  });

  describe.each(LANGUAGES)("mask prompt in %s", (language) => {
    const template = TABLES[language].system_prompts.mask;
    const [before, after] = template.split("{{selected_text}}");

    it("holds its placeholder exactly once", () => {
      expect(template.split("{{selected_text}}")).toHaveLength(2);
    });

    it.each([
      "*****",
      "",
      "{{selected_text}}",
      "{{selected_text}} and {{other}}",
      "<b>&amp;</b> $& $' $$",
      "$t(system_prompts.agent)",
      "여러 줄\n텍스트 🙂",
    ])("inserts %j unchanged and once", async (masked) => {
      await i18n.changeLanguage(language);
      expect(getMaskSystemPrompt(masked)).toBe(before + masked + after);
    });
  });
});

// The parameters of each tool, in order; "position" is the one with a fixed set of values.
const PARAMETERS: Record<string, string[]> = {
  replace_text: ["node_id", "text", "comment"],
  add_question: ["node_id", "question"],
  remove_text: ["node_id"],
  add_content: ["node_id", "content", "position"],
  create_file: ["relative_folder_path", "file_name", "instruction"],
  list_file_tree: [],
  read_file: ["file_path"],
};

function descriptionsRemoved(tools: ToolSchema[]) {
  return tools.map((tool) => ({
    ...tool,
    description: undefined,
    parameters: {
      ...tool.parameters,
      properties: Object.fromEntries(
        Object.entries(tool.parameters.properties).map(([name, p]) => [name, { ...p, description: undefined }]),
      ),
    },
  }));
}

describe("tool schemas", () => {
  it.each([
    { builder: getReviseTools, names: ["replace_text", "add_question", "remove_text", "add_content"] },
    { builder: getAgentTools, names: ["create_file", "list_file_tree", "read_file"] },
  ])("$names in order, in either language", async ({ builder, names }) => {
    for (const language of LANGUAGES) {
      await i18n.changeLanguage(language);
      expect(builder().map((tool) => tool.name)).toEqual(names);
    }
  });

  describe.each(LANGUAGES)("in %s", (language) => {
    const table = TABLES[language].function_callings as unknown as Record<string, Record<string, string>>;

    it("every schema has the exact shape, key order and texts", async () => {
      await i18n.changeLanguage(language);
      for (const tool of [...getReviseTools(), ...getAgentTools()]) {
        const texts = table[tool.name];
        expect(Object.keys(tool)).toEqual(["type", "name", "description", "strict", "parameters"]);
        expect(tool.type).toBe("function");
        expect(tool.strict).toBe(true);
        expect(tool.description).toBe(texts.function_description);
        expect(Object.keys(tool.parameters)).toEqual(["type", "required", "properties", "additionalProperties"]);
        expect(tool.parameters.type).toBe("object");
        expect(tool.parameters.additionalProperties).toBe(false);
        expect(tool.parameters.required).toEqual(PARAMETERS[tool.name]);
        expect(Object.keys(tool.parameters.properties)).toEqual(PARAMETERS[tool.name]);
        for (const [name, property] of Object.entries(tool.parameters.properties)) {
          const isPosition = tool.name === "add_content" && name === "position";
          expect(Object.keys(property)).toEqual(isPosition ? ["type", "enum", "description"] : ["type", "description"]);
          expect(property.type).toBe("string");
          expect(property.description).toBe(texts[`${name}_description`]);
          if (isPosition) expect(property.enum).toEqual(["before", "after"]);
        }
      }
    });
  });

  it("list_file_tree takes no parameters", () => {
    const listTool = getAgentTools().find((tool) => tool.name === "list_file_tree")!;
    expect(JSON.stringify(listTool.parameters)).toBe(
      '{"type":"object","required":[],"properties":{},"additionalProperties":false}',
    );
  });

  it("Korean schemas differ from the English ones only in their descriptions", async () => {
    const english = [...getReviseTools(), ...getAgentTools()];
    await i18n.changeLanguage("ko");
    const korean = [...getReviseTools(), ...getAgentTools()];
    expect(descriptionsRemoved(korean)).toEqual(descriptionsRemoved(english));
    korean.forEach((tool, i) => {
      expect(tool.description).not.toBe(english[i].description);
      for (const [name, property] of Object.entries(tool.parameters.properties)) {
        expect(property.description).not.toBe(english[i].parameters.properties[name].description);
      }
    });
  });

  it("each call returns new records", () => {
    const first = getReviseTools();
    first.push(first[0]);
    first[0].description = "changed";
    first[0].parameters.required.push("extra");
    first[0].parameters.properties.node_id.description = "changed";
    first[3].parameters.properties.position.enum!.push("inside");

    const second = getReviseTools();
    expect(second).toHaveLength(4);
    expect(second[0].description).toBe(translationEn.function_callings.replace_text.function_description);
    expect(second[0].parameters.required).toEqual(PARAMETERS.replace_text);
    expect(second[0].parameters.properties.node_id.description).toBe(
      translationEn.function_callings.replace_text.node_id_description,
    );
    expect(second[3].parameters.properties.position.enum).toEqual(["before", "after"]);
  });
});

describe("rewrite presets", () => {
  it("lists the table's presets in its order", () => {
    expect([...REWRITE_PRESET_NAMES]).toEqual(Object.keys(translationEn.prompts));
    expect(new Set(REWRITE_PRESET_NAMES).size).toBe(35);
  });

  it.each(LANGUAGES)("labels and instructions come in the current language (%s)", async (language) => {
    await i18n.changeLanguage(language);
    const table = TABLES[language].prompts as Record<string, { label: string; instruction: string }>;
    const presets = getRewritePresets();
    expect(presets.map((preset) => preset.name)).toEqual([...REWRITE_PRESET_NAMES]);
    for (const preset of presets) {
      expect(preset.label_key).toBe(`prompts.${preset.name}.label`);
      expect(preset.instruction_key).toBe(`prompts.${preset.name}.instruction`);
      expect(preset.label).toBe(table[preset.name].label);
      expect(preset.instruction).toBe(table[preset.name].instruction);
    }
  });
});

describe("content badges", () => {
  it("names the table's badges", () => {
    expect([...CONTENT_BADGE_NAMES]).toEqual(Object.keys(translationEn.content_badges));
  });

  it.each(LANGUAGES)("texts come in the current language (%s)", async (language) => {
    await i18n.changeLanguage(language);
    for (const name of CONTENT_BADGE_NAMES) {
      expect(getContentBadgeTexts(name)).toEqual(TABLES[language].content_badges[name]);
    }
  });

  it("the Korean short-paragraph preview is longer than the English one", async () => {
    const english = getContentBadgeTexts("paragraph_short").preview_text;
    await i18n.changeLanguage("ko");
    expect(getContentBadgeTexts("paragraph_short").preview_text.length).toBeGreaterThan(english.length);
  });
});
