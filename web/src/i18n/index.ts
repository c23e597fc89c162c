// The one translation instance of the interface. Components read texts with
// useTranslation; code outside components calls i18n.t / i18n.language.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { translationEn } from "./locales/en";
import { translationKo } from "./locales/ko";

export { translationEn, translationKo };
export type { TranslationTable } from "./locales/en";

/** Local-storage key that remembers the language of the last change. */
export const LANGUAGE_STORAGE_KEY = "i18nextLng";
export const DEFAULT_LANGUAGE = "en";

function readStoredLanguage(): string {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY) ?? DEFAULT_LANGUAGE;
  } catch {
    // Storage can be unavailable (privacy settings); start in English.
    return DEFAULT_LANGUAGE;
  }
}

function storeLanguage(language: string): void {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Nothing to do: the language then lasts for this run only.
  }
}

const i18n = i18next.createInstance();
i18n.use(initReactI18next);

// The tables are bundled, so with initAsync off the instance is ready as soon
// as init returns.
void i18n.init({
  resources: {
    en: { translation: translationEn },
    ko: { translation: translationKo },
  },
  lng: readStoredLanguage(),
  fallbackLng: DEFAULT_LANGUAGE,
  // Only the codes of the tables, exactly, select one: "ko-KR" or "fr" read
  // English rather than the table of the code's language part.
  load: "currentOnly",
  ns: ["translation"],
  defaultNS: "translation",
  debug: false,
  initAsync: false,
  returnNull: false,
  // Keys are dotted paths in one namespace. Without a namespace separator a
  // text handed in as a key (an error message such as "Failed: timeout") is
  // shown whole instead of being split at its colon.
  nsSeparator: false,
  interpolation: { escapeValue: false },
});

// Attached after init, so the language read at start is not written back.
i18n.on("languageChanged", storeLanguage);

/** The page's language follows the interface's, so the style sheet can set Korean line breaking. */
function markPageLanguage(): void {
  if (typeof document === "undefined") return;
  document.documentElement.lang = i18n.resolvedLanguage ?? i18n.language ?? DEFAULT_LANGUAGE;
}
markPageLanguage();
i18n.on("languageChanged", markPageLanguage);

export { i18n };
export default i18n;
