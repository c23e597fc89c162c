import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n, { LANGUAGE_STORAGE_KEY, translationEn, translationKo } from "@/i18n";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out.set(path, value);
    else for (const [k, v] of flatten(value, path)) out.set(k, v);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/{{\s*([^}]+?)\s*}}/g)].map((m) => m[1]).sort();
}

const en = flatten(translationEn);
const ko = flatten(translationKo as unknown as Tree);
const HANGUL = /[\uac00-\ud7a3]/;

// A fresh instance, as when the interface script is loaded anew.
async function startI18n() {
  vi.resetModules();
  return (await import("@/i18n")).default;
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(async () => {
  await i18n.changeLanguage("en");
  localStorage.clear();
});

describe("tables", () => {
  it("English and Korean hold the same keys", () => {
    expect([...ko.keys()].sort()).toEqual([...en.keys()].sort());
  });

  it("every text is non-empty and uses the same placeholders in both languages", () => {
    for (const [key, text] of en) {
      const korean = ko.get(key) ?? "";
      expect(text.trim(), key).not.toBe("");
      expect(korean.trim(), key).not.toBe("");
      expect(placeholders(korean), key).toEqual(placeholders(text));
    }
  });

  it("holds the groups in order and the full AI catalogue", () => {
    expect(Object.keys(translationEn).slice(0, 8)).toEqual([
      "components",
      "pages",
      "hooks",
      "system_prompts",
      "prompts",
      "services",
      "function_callings",
      "content_badges",
    ]);
    const count = (prefix: string) => [...en.keys()].filter((k) => k.startsWith(prefix)).length;
    expect(Object.keys(translationEn.system_prompts)).toEqual(["agent", "revision", "mask", "rewrite_node"]);
    expect(Object.keys(translationEn.prompts)).toHaveLength(35);
    for (const preset of Object.values(translationEn.prompts)) {
      expect(Object.keys(preset)).toEqual(["label", "instruction"]);
    }
    expect(count("function_callings.")).toBe(22);
    expect(count("content_badges.")).toBe(9);
  });

  it("texts sent to the service are written in Korean in the Korean table", () => {
    const serviceOnly = [...en.keys()].filter(
      (k) =>
        k.startsWith("system_prompts.") ||
        k.startsWith("function_callings.") ||
        (k.startsWith("prompts.") && k.endsWith(".instruction")) ||
        k === "services.agent_service.trigger_file_instruction",
    );
    expect(serviceOnly.length).toBe(4 + 22 + 35 + 1);
    for (const key of serviceOnly) {
      expect(ko.get(key), key).not.toBe(en.get(key));
      expect(ko.get(key), key).toMatch(HANGUL);
    }
  });

  // Keys other screens look up that have no text in the base tables.
  it.each([
    "hooks.use_check_update.failed_to_check_update",
    "hooks.use_check_update.failed_to_install",
    "hooks.use_check_update.something_went_wrong",
    "observable.content_event_handlers.rewrite_node.node_not_found",
    "observable.content_event_handlers.rewrite_node.something_went_wrong",
    "components.zorvi_editor.component.placeholder",
  ])("%s resolves to a text of its own in both languages", async (key) => {
    const english = i18n.t(key);
    await i18n.changeLanguage("ko");
    const korean = i18n.t(key);
    expect(english).not.toBe(key);
    expect(korean).not.toBe(key);
    expect(korean).toMatch(HANGUL);
  });

  it("the Korean editor placeholder is a quoted sample request", () => {
    expect(translationKo.components.zorvi_editor.component.placeholder).toMatch(/^'\S/);
  });
});

describe("start and the stored language", () => {
  it.each([
    { stored: null, language: "en", text: "Settings" },
    { stored: "ko", language: "ko", text: "설정" },
    { stored: "en", language: "en", text: "Settings" },
    // A code the tables do not hold stays current; its texts come from English,
    // also when it names a region of a language the tables hold.
    { stored: "fr", language: "fr", text: "Settings" },
    { stored: "ko-KR", language: "ko-KR", text: "Settings" },
    { stored: "en-GB", language: "en-GB", text: "Settings" },
    { stored: "KO", language: "KO", text: "Settings" },
  ])("stored $stored starts in $language and writes nothing", async ({ stored, language, text }) => {
    if (stored !== null) localStorage.setItem(LANGUAGE_STORAGE_KEY, stored);
    const fresh = await startI18n();
    expect(fresh.isInitialized).toBe(true);
    expect(fresh.language).toBe(language);
    expect(fresh.t("components.sidebar.settings")).toBe(text);
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe(stored);
  });

  it("a change is stored at once and the next start opens in that language", async () => {
    const first = await startI18n();
    await first.changeLanguage("ko");
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ko");

    const second = await startI18n();
    expect(second.language).toBe("ko");
    expect(second.t("components.sidebar.sign_in")).toBe("로그인");

    await second.changeLanguage("en");
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("en");
  });
});

describe("lookup", () => {
  it.each([
    { language: "ko", text: "설정" },
    { language: "en", text: "Settings" },
    { language: "ko-KR", text: "Settings" },
    { language: "ko_KR", text: "Settings" },
    { language: "fr", text: "Settings" },
    { language: "fr-FR", text: "Settings" },
  ])("only the codes of the tables select one: $language reads $text", async ({ language, text }) => {
    await i18n.changeLanguage(language);
    expect(i18n.language).toBe(language);
    expect(i18n.t("components.sidebar.settings")).toBe(text);
    expect(i18n.t("components.update_button.current_version", { version: "1" })).toBe(
      text === "설정" ? "현재 버전: 1" : "Current version: 1",
    );
  });

  it("takes a key the current table lacks from English", async () => {
    i18n.addResource("en", "translation", "test_only.english_only", "Only in English");
    await i18n.changeLanguage("ko");
    expect(i18n.t("test_only.english_only")).toBe("Only in English");
    expect(i18n.t("components.sidebar.settings")).toBe("설정");
  });

  it.each([
    "no.such.key",
    "services.files_service.errors.missing",
    "429 Too Many Requests",
    "Something went wrong. Please try again later",
    "Failed to read stream: timeout",
    "error:timeout",
  ])("shows %j, which no table holds, as itself", async (key) => {
    expect(i18n.t(key)).toBe(key);
    await i18n.changeLanguage("ko");
    expect(i18n.t(key)).toBe(key);
  });

  it.each([
    { value: "0.7.1", en: "Current version: 0.7.1", ko: "현재 버전: 0.7.1" },
    { value: "<b>&amp;</b> <&", en: "Current version: <b>&amp;</b> <&", ko: "현재 버전: <b>&amp;</b> <&" },
    { value: "{{version}}", en: "Current version: {{version}}", ko: "현재 버전: {{version}}" },
    { value: "$& $' $$", en: "Current version: $& $' $$", ko: "현재 버전: $& $' $$" },
    {
      value: "$t(components.sidebar.settings)",
      en: "Current version: $t(components.sidebar.settings)",
      ko: "현재 버전: $t(components.sidebar.settings)",
    },
  ])("inserts the value $value unchanged", async ({ value, en: english, ko: korean }) => {
    expect(i18n.t("components.update_button.current_version", { version: value })).toBe(english);
    await i18n.changeLanguage("ko");
    expect(i18n.t("components.update_button.current_version", { version: value })).toBe(korean);
  });
});

describe("component binding", () => {
  it("re-renders components when the language changes", async () => {
    const fresh = await startI18n();
    const { useTranslation } = await import("react-i18next");
    function Label() {
      const { t } = useTranslation();
      return <span data-testid="label">{t("pages.settings_page.language.title")}</span>;
    }
    render(<Label />);
    expect(screen.getByTestId("label").textContent).toBe("Language Settings");
    await act(() => fresh.changeLanguage("ko"));
    expect(screen.getByTestId("label").textContent).toBe("언어 설정");
  });
});
