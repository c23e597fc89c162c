import { useNavigate, Link, type NavigateFunction } from "react-router";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Button } from "@/components/ui/button";
import { typographyH1 } from "@/components/ui/typography";
import { ROUTES, useLayoutContext } from "@/lib/routes";
import { openUrl } from "@/lib/platform/shell";
import { GUIDES_URL } from "@/session/config";
import { useWorkspaceStore } from "@/workspace/store";

export interface OnboardingPageViewProps {
  t: TFunction;
  isAuthenticated: boolean;
  onStart: () => void;
  onFeatures: () => void;
}

export function OnboardingPageView({ t, isAuthenticated, onStart, onFeatures }: OnboardingPageViewProps) {
  return (
    <div className="onboarding-container">
      <div className="onboarding-content">
        <h1 className={typographyH1}>{t("pages.onboarding_page.title")}</h1>
        <p>{t("pages.onboarding_page.description")}</p>
        <h3 style={{ whiteSpace: "pre-line" }}>{t("pages.onboarding_page.features_description")}</h3>
        <Button data-testid="features-button" onClick={onFeatures}>
          {t("pages.onboarding_page.features")}
        </Button>
      </div>
      <div className="onboarding-actions">
        {!isAuthenticated && (
          <Button data-testid="sign-up-button" variant="outline" asChild>
            <Link to={ROUTES.AUTH}>{t("pages.onboarding_page.sign_up")}</Link>
          </Button>
        )}
        <Button data-testid="start-button" onClick={onStart}>
          {t("pages.onboarding_page.start")}
        </Button>
      </div>
    </div>
  );
}

/** Start: the workspace page without a workspace, else the no-file page; replaces this entry. */
export function startWork(navigate: NavigateFunction, workspacePath: string): void {
  navigate(workspacePath === "" ? ROUTES.WORKSPACE : ROUTES.NO_CURRENT_FILE, { replace: true });
}

export function OnboardingPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { isAuthenticated } = useLayoutContext();
  const workspacePath = useWorkspaceStore((s) => s.workspace_path);
  return (
    <OnboardingPageView
      t={t}
      isAuthenticated={isAuthenticated}
      onStart={() => startWork(navigate, workspacePath)}
      onFeatures={() => {
        openUrl(GUIDES_URL).catch(() => undefined);
      }}
    />
  );
}
