// The three selects of the settings page.
import { useTranslation } from "react-i18next";
import { Select, SelectContent, SelectGroup, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { BombsSpeed, MODEL_LIST, useAiSettingsStore, useInlineBombsSpeedStore } from "@/ai/settings";

export function LanguageSwitcher() {
  const { i18n } = useTranslation();
  const language = i18n.resolvedLanguage === "ko" ? "ko" : "en";
  return (
    <Select value={language} onValueChange={(value) => void i18n.changeLanguage(value)}>
      <SelectTrigger className="w-[180px]">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        <SelectGroup>
          <SelectItem value="en" data-testid="language-switcher-item-en">
            EN
          </SelectItem>
          <SelectItem value="ko" data-testid="language-switcher-item-ko">
            한국어
          </SelectItem>
        </SelectGroup>
      </SelectContent>
    </Select>
  );
}

export interface SelectAiModelViewProps {
  selected_model: string;
  setSelectedModel: (model: string) => void;
}

export function SelectAiModelView({ selected_model, setSelectedModel }: SelectAiModelViewProps) {
  return (
    <Select value={selected_model} onValueChange={setSelectedModel}>
      <SelectTrigger className="w-[180px]" data-testid="select-ai-model">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {MODEL_LIST.map((model) => (
          <SelectItem key={model} value={model}>
            {model}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

export function SelectAiModel() {
  const selected_model = useAiSettingsStore((s) => s.selected_model);
  const setSelectedModel = useAiSettingsStore((s) => s.setSelectedModel);
  return <SelectAiModelView selected_model={selected_model} setSelectedModel={setSelectedModel} />;
}

const SPEEDS: { value: BombsSpeed; key: string }[] = [
  { value: BombsSpeed.FAST, key: "components.bombs_speed_select.fast" },
  { value: BombsSpeed.NORMAL, key: "components.bombs_speed_select.normal" },
  { value: BombsSpeed.SLOW, key: "components.bombs_speed_select.slow" },
];

export function BombsSpeedSelect() {
  const { t } = useTranslation();
  const speed = useInlineBombsSpeedStore((s) => s.speed);
  const setSpeed = useInlineBombsSpeedStore((s) => s.setSpeed);
  return (
    <Select value={speed} onValueChange={(value) => setSpeed(value as BombsSpeed)}>
      <SelectTrigger className="w-[180px]">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {SPEEDS.map(({ value, key }) => (
          <SelectItem key={value} value={value}>
            {t(key)}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
