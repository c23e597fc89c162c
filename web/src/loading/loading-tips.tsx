// The loading screen: one usage tip at a time, each revealed by the scramble.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { typographyH2 } from "@/components/ui/typography";
import { ScrambleText } from "./scramble-text";

export const TIPS = [
  "components.loading.tips.editor_update",
  "components.loading.tips.reorder_items",
  "components.loading.tips.undo_changes",
  "components.loading.tips.show_prompt",
] as const;

export const TIP_INTERVAL_MS = 9000;

export function LoadingTips() {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % TIPS.length), TIP_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <h2 className={typographyH2}>
      <ScrambleText text={t(TIPS[index])} animateOn="view" sequential />
    </h2>
  );
}
