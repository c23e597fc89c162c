import { Link } from "react-router";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Button } from "@/components/ui/button";
import { typographyH4 } from "@/components/ui/typography";
import { ROUTES, useLayoutContext } from "@/lib/routes";
import { signOut } from "@/session/session";
import { UpdateButton } from "@/updates/update-button";
import { BombsSpeedSelect, LanguageSwitcher, SelectAiModel } from "./settings-selects";

export interface SettingsPageViewProps {
  t: TFunction;
  isAuthenticated: boolean;
  onSignOut: () => void;
}

export function SettingsPageView({ t, isAuthenticated, onSignOut }: SettingsPageViewProps) {
  return (
    <div className="settings-container">
      <section className="mb-6">
        <UpdateButton />
      </section>
      <section className="settings-section">
        <h4 className={typographyH4}>{t("pages.settings_page.language.title")}</h4>
        <LanguageSwitcher />
      </section>
      <section className="settings-section">
        <h4 className={typographyH4}>{t("pages.settings_page.ai_settings.title")}</h4>
        <div className="setting-item">
          <p>{t("pages.settings_page.ai_settings.description")}</p>
          <br />
          <SelectAiModel />
        </div>
      </section>
      <section className="settings-section">
        <h4 className={typographyH4}>{t("pages.settings_page.inline_bombs.title")}</h4>
        <p>{t("pages.settings_page.inline_bombs.description")}</p>
        <BombsSpeedSelect />
      </section>
      {isAuthenticated && (
        <section className="settings-section">
          <div className="flex flex-row gap-2">
            <Button variant="link" onClick={onSignOut}>
              {t("pages.settings_page.sign_out_button")}
            </Button>
            <Button variant="link" asChild>
              <Link to={ROUTES.AUTH_RESET_PASSWORD}>{t("pages.settings_page.reset_password_button")}</Link>
            </Button>
          </div>
        </section>
      )}
    </div>
  );
}

export function SettingsPage() {
  const { t } = useTranslation();
  const { isAuthenticated } = useLayoutContext();
  console.log("[SettingsPage] isAuthenticated", isAuthenticated);
  const onSignOut = () => {
    signOut().catch((error) => console.error("Error signing out:", error));
  };
  return <SettingsPageView t={t} isAuthenticated={isAuthenticated} onSignOut={onSignOut} />;
}
