import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { typographyP } from "@/components/ui/typography";
import { useCheckUpdate } from "./use-check-update";

/** The update status: checking, installing, an update to take, or the current version. */
export function UpdateButton() {
  const { t } = useTranslation();
  const { current_version, is_checking, is_update_available, is_installing, startUpdate } = useCheckUpdate();
  if (is_checking) {
    return (
      <p className={typographyP} data-testid="checking-message">
        {t("components.update_button.checking")}
      </p>
    );
  }
  if (is_installing) {
    return (
      <p className={typographyP} data-testid="installing-message">
        {t("components.update_button.statusInstalling")}
      </p>
    );
  }
  if (is_update_available) {
    return (
      <Button variant="outline" className="max-w-fit" data-testid="update-button" onClick={() => void startUpdate()}>
        {t("components.update_button.buttonLabelUpdateAvailable")}
      </Button>
    );
  }
  return (
    <>
      <p className={typographyP}>{t("components.update_button.current_version", { version: current_version ?? "" })}</p>
      <p className={typographyP} data-testid="no-update-message">
        {t("components.update_button.statusNoUpdate")}
      </p>
    </>
  );
}
